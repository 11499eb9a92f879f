# Build-wide flags and the helpers every folder uses for its tests.

add_compile_options(-Wall -Wextra)
if(SOFTPHONE_WERROR)
  add_compile_options(-Werror)
endif()

if(SOFTPHONE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC's instrumented std::regex and std::function trip this warning falsely; the normal build
  # keeps it as an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
if(SOFTPHONE_FUZZ)
  # Libraries get coverage instrumentation; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SOFTPHONE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# Where tests find their fixtures and the peers' configurations.
set(SOFTPHONE_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

# softphone_test(NAME n SOURCES a.cpp... LIBS x... [LABELS unit|integration [tsan]] [TIMEOUT s])
# A test labelled tsan also runs in the ThreadSanitizer build.
# One GoogleTest executable, run by CTest. Integration tests start real peers on 127.0.0.1.
function(softphone_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(SOFTPHONE_FUZZ)
    return()
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE SOFTPHONE_SOURCE_DIR="${SOFTPHONE_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()

# softphone_uses_sipcall(target)
# The target starts the sipcall program, whose path it is given as SIPCALL_PATH. Does nothing for
# a target this build does not make.
function(softphone_uses_sipcall target)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE SIPCALL_PATH="$<TARGET_FILE:sipcall>")
    add_dependencies(${target} sipcall)
  endif()
endfunction()

# softphone_fuzz(NAME n SOURCES a.cpp... LIBS x... [SECONDS s])
# A libFuzzer target, built only in the fuzz build (clang), run for a bounded time as a test.
function(softphone_fuzz)
  cmake_parse_arguments(F "" "NAME;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT SOFTPHONE_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${F_NAME}
    COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10 ${work} ${corpus})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# softphone_bench(NAME n SOURCES a.cpp... LIBS x...): built with the normal build, run by hand
# (build/bench/...); never a test.
function(softphone_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT SOFTPHONE_BENCH OR SOFTPHONE_FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${B_NAME} PRIVATE SOFTPHONE_SOURCE_DIR="${SOFTPHONE_SOURCE_DIR}")
endfunction()
