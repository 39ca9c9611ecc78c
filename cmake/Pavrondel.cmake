# Shared build settings and the helpers every subsystem folder uses.

add_library(pavrondel_settings INTERFACE)
target_compile_features(pavrondel_settings INTERFACE cxx_std_20)
target_compile_options(pavrondel_settings INTERFACE -Wall -Wextra)
target_compile_definitions(pavrondel_settings INTERFACE QT_USE_QSTRINGBUILDER)
target_include_directories(pavrondel_settings INTERFACE ${CMAKE_SOURCE_DIR}/src)

# pavrondel_add_library(<name> [DIR <folder>] LINKS <targets...>)
# A static library of every .cpp in the folder (default: the calling folder).
# The folder's sources are globbed so that a new class pair needs no list edit.
function(pavrondel_add_library name)
    cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC pavrondel_settings ${ARG_LINKS})
endfunction()

# A test that hangs fails by its name after this many seconds and the run goes on. Every test
# here ends within seconds; the limit leaves room for a loaded machine with two cores.
set(PAVRONDEL_TEST_TIMEOUT 300 CACHE STRING "Seconds each test may run before CTest stops it")

# pavrondel_add_test(<name> LINKS <targets...> [TIMEOUT <seconds>])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest.
function(pavrondel_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LINKS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${PAVRONDEL_TEST_TIMEOUT})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE pavrondel_settings pavrondel_testsupport ${ARG_LINKS}
                          GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8" TIMEOUT ${ARG_TIMEOUT}
        DISCOVERY_TIMEOUT 60)
endfunction()

# The password of the bundle's template zips, a build setting. The generator of the zips and
# the code that unpacks them read it from one generated header.
set(PAVRONDEL_TEMPLATE_ZIP_PASSWORD "Wq7dLx2pHb9tKe4mYs6v" CACHE STRING "Password of the bundled template zips")
configure_file(${CMAKE_SOURCE_DIR}/cmake/TemplateZipSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/TemplateZipSettings.h @ONLY)
target_include_directories(pavrondel_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
