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
