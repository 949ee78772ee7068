# embed_file(SOURCE OUTPUT NAME): writes OUTPUT, a C++ source defining
# `const unsigned char NAME[]` (the bytes of SOURCE, unchanged) and
# `const unsigned NAME_SIZE`.  Done when CMake configures; a change of
# SOURCE configures again.
function(embed_file source output name)
  file(READ ${source} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],)" "\\1\n" bytes "${bytes}")
  set(text "// Generated from ${source}; do not edit.\nextern const unsigned char ${name}[];\nextern const unsigned ${name}_SIZE;\nconst unsigned char ${name}[] = {\n${bytes}0};\nconst unsigned ${name}_SIZE = ${size};\n")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT "${old}" STREQUAL "${text}")
    file(WRITE ${output} "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
