# lv_add_fuzzer(name source... [LIBS lib...] [INCLUDES dir...]) makes one libFuzzer program in
# <build>/fuzzers/ when LV_FUZZERS is on (and nothing otherwise), and adds it to the target
# `fuzzers`, so that `cmake --build DIR --target fuzzers` builds every fuzz target and nothing
# else. Each target's seed corpus is tests/data/fuzz/<name>/; tests/run_fuzz_seeds.sh runs
# every target over its seeds once.
if(LV_FUZZERS AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(lv_add_fuzzer name)
  if(NOT LV_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${ARG_INCLUDES})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  add_dependencies(fuzzers ${name})
endfunction()
