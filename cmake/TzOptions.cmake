# Project-wide compiler settings: warnings for our own targets and the sanitizer builds.

add_library(tz_warnings INTERFACE)
target_compile_options(tz_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
    -Wnull-dereference -Wformat=2 -Wno-missing-field-initializers)

# NaN marks "no value" throughout the engine: never let a build assume finite maths.
add_compile_options(-fno-fast-math -fno-finite-math-only)

# Sanitizer builds optimise lightly: they compile much faster and still run the tests quickly enough.
if(NOT TZ_SANITIZER STREQUAL "")
    set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
    set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
endif()

if(TZ_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
    add_link_options(-fsanitize=address,undefined)
elseif(TZ_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=thread)
elseif(NOT TZ_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TZ_SANITIZER '${TZ_SANITIZER}'")
endif()

# tz_precompile_headers(<target> <header>...): the headers most of a target's sources include (the framework's, the
# test framework's) compiled once for the target instead of once per source file; they are most of each file's
# compile time. Only for targets with several sources: each precompiled header costs about one source's compile.
# Only with clang: gcc's precompiled framework headers are some 300 MB each and load so slowly that they barely pay.
function(tz_precompile_headers target)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    list(TRANSFORM ARGN PREPEND "<")
    list(TRANSFORM ARGN APPEND ">")
    target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()
