# quelm_module(NAME DEPS...): a static library made of every .cpp in the
# current folder except *_test.cpp, plus one test program per *_test.cpp.
function(quelm_module name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/fuzz/")
  if(NOT srcs)
    # A library whose sources are still to come.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  if(QUELM_TESTS)
    quelm_tests_for(${name} ${name})
  endif()
endfunction()

# quelm_tests_for(PREFIX LIBS...): one GoogleTest program per *_test.cpp here.
function(quelm_tests_for prefix)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${t})
    target_link_libraries(${exe} PRIVATE ${ARGN} quelm_testing GTest::gtest GTest::gtest_main GTest::gmock
                                          Threads::Threads)
    # Tests name only the fields they set in designated initialisers.
    target_compile_options(${exe} PRIVATE -Wno-missing-field-initializers)
    target_compile_definitions(${exe} PRIVATE QUELM_BINARY="$<TARGET_FILE:vorna-quelm>"
                                              QUELM_BUILD_DIR="${PROJECT_BINARY_DIR}")
    if(prefix STREQUAL "e2e" OR prefix STREQUAL "cli")
      # These run the built program.
      add_dependencies(${exe} vorna-quelm)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
