# The tree of the directory tests (firmware/scenarios/directory/tree.txt) as
# a C++ header, so the host tests and the OVMF scenario read the same
# description that disks.sh builds the FAT volume from:
#
#   file_browse_directory_tree(<tree.txt> <header>)
#
# The header holds DirectoryTree[], one DIRECTORY_TREE_ENTRY per line of the
# file in its order, with paths in UCS-2 and "\" separators. It is written
# at configure time, again whenever tree.txt changes, and only when its
# content changes.
function(file_browse_directory_tree tree header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tree})
  file(STRINGS ${tree} lines ENCODING UTF-8)
  set(rows "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields n)
    list(GET fields 0 kind)
    list(GET fields 1 flags)
    list(GET fields 2 path)
    string(REPLACE "/" "\\\\" path "${path}")
    set(suffix "nullptr")
    set(run 0)
    if(kind STREQUAL "d" AND n EQUAL 3)
      set(directory true)
    elseif(kind STREQUAL "f" AND n EQUAL 3)
      set(directory false)
    elseif(kind STREQUAL "n" AND n EQUAL 5)
      set(directory false)
      list(GET fields 3 suffix)
      set(suffix "u\"${suffix}\"")
      list(GET fields 4 run)
    else()
      message(FATAL_ERROR "${tree}: cannot read the line: ${line}")
    endif()
    foreach(flag r h s)
      if(flags MATCHES "${flag}")
        set(${flag} true)
      else()
        set(${flag} false)
      endif()
    endforeach()
    string(APPEND rows "    {u\"${path}\", ${suffix}, ${run}, ${directory}, ${r}, ${h}, ${s}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  file(CONFIGURE OUTPUT ${header} CONTENT "// Made by cmake/DirectoryTree.cmake from firmware/scenarios/directory/tree.txt.
#pragma once

struct DIRECTORY_TREE_ENTRY {
  const char16_t *Path;    // from the root, with \\ separators
  const char16_t *Suffix;  // a run of files Path0000Suffix, Path0001Suffix, ...; nullptr otherwise
  unsigned Count;          // the number of files in a run; 0 otherwise
  bool Directory, ReadOnly, Hidden, System;
};

inline constexpr DIRECTORY_TREE_ENTRY DirectoryTree[] = {
${rows}};
inline constexpr unsigned DirectoryTreeSize = ${count};
" @ONLY)
endfunction()
