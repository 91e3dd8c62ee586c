# The setup front end's portable files: the host library
# (setup/CMakeLists.txt) and the image FileBrowserSetup.efi
# (firmware/CMakeLists.txt) are built from this one list. It also takes the
# console browser's pieces that say how an entry is named, ordered and
# shown, how a file's details are read, which actions a file is offered
# and in which words, and how an image is started, so that the two front
# ends show and do the same.
set(FILE_BROWSER_SETUP_PORTABLE_SOURCES
    byte_buffer.cpp
    hii_builder.cpp
    setup_driver.cpp
    setup_forms.cpp
    setup_menu.cpp)
list(TRANSFORM FILE_BROWSER_SETUP_PORTABLE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(FILE_BROWSER_SETUP_SHARED_SOURCES
    display_text.cpp
    entry_name.cpp
    entry_order.cpp
    file_actions.cpp
    file_details.cpp
    file_location.cpp
    image_start.cpp)
list(TRANSFORM FILE_BROWSER_SETUP_SHARED_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/../browser/)
