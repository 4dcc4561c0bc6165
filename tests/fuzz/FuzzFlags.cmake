# A fuzzing build: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Every library gets coverage instrumentation, so
# the fuzz_<target> programs see into the readers they drive.
option(DELV_FUZZ "Build the libFuzzer programs of tests/fuzz (needs clang)" OFF)
if(DELV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DELV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
