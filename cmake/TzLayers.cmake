# Include roots per library. Sources include each other rooted at source/ ("engine/fit/FitGrid.h"), but no library
# sees all of source/: each gets its own root under <build>/include/<target> holding links to its own folders only,
# and passes it on to whatever links it. A header of a layer a library does not link is simply not found.

# tz_layer_headers(<target> <folder>...): <target> and its dependents include the headers of the given folders
# (relative to source/) as "<folder>/<Name>.h".
function(tz_layer_headers target)
    set(root "${PROJECT_BINARY_DIR}/include/${target}")
    foreach(folder IN LISTS ARGN)
        get_filename_component(parent "${root}/${folder}" DIRECTORY)
        file(MAKE_DIRECTORY "${parent}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/source/${folder}" "${root}/${folder}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
