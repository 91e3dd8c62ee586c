# The browser's portable files: the host library (browser/CMakeLists.txt)
# and the firmware image FileBrowser.efi (firmware/CMakeLists.txt) are built
# from this one list, so the two cannot drift apart.
set(FILE_BROWSER_PORTABLE_SOURCES
    browser.cpp
    browser_draw.cpp
    browser_facts.cpp
    browser_find.cpp
    browser_help.cpp
    browser_keys.cpp
    browser_session.cpp
    display_text.cpp
    entry_name.cpp
    entry_order.cpp
    file_action_keys.cpp
    file_actions.cpp
    file_details.cpp
    file_location.cpp
    image_start.cpp
    screen_console.cpp
    terminal_keys.cpp
    text_mode.cpp
    tree_dump.cpp)
list(TRANSFORM FILE_BROWSER_PORTABLE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
