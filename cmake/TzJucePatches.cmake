# Patches of JUCE's own sources. JUCE comes from the system (Debian's juce-modules-source) and is compiled into the
# plug-in; where its code must change, the change is a unified diff in patches/juce/<NN>-<what>.patch whose paths are
# rooted at JUCE's modules folder ("--- a/<module>/<file>", "+++ b/<module>/<file>"; text before the first "---" line
# says what it changes and why). At configure time every module that a patch touches is copied whole to
# <build>/juce-patched/<module> and the patches are applied to the copies with `patch -p1`, in the order of their
# names; every JUCE target then compiles the patched copy of such a module instead of the system's and finds that
# module's headers in the copy first. A patch that does not apply exactly (another JUCE version) stops the
# configuration: refresh it against the new sources or drop it.
#
# tz_apply_juce_patches()                     once, in the folder that found JUCE, after find_package(JUCE)
# tz_juce_module_sources(<out> <glob>...)     the files matching globs rooted at JUCE's modules folder ("*/*.cpp"),
#                                             from the system's modules and from the patched copies, for setting
#                                             source properties on JUCE's sources wherever they are compiled from
# TZ_JUCE_INCLUDE_DIRS                        the patched copies' folder, then JUCE's modules folder, for targets that
#                                             name JUCE's include folder themselves

set(TZ_JUCE_PATCHED_MODULES_DIR "${PROJECT_BINARY_DIR}/juce-patched")

function(tz_apply_juce_patches)
    set(TZ_JUCE_INCLUDE_DIRS "${JUCE_MODULES_DIR}" PARENT_SCOPE)
    file(GLOB patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/juce/*.patch")
    list(SORT patches)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    # The modules the patches touch, and a fingerprint of all the copies are made from: the patches and the system's
    # files they change.
    set(modules "")
    set(fingerprint "${JUCE_MODULES_DIR} ${JUCE_VERSION}")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        string(APPEND fingerprint " ${hash}")
        file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ ")
        foreach(line IN LISTS targets)
            if(NOT line MATCHES "^\\+\\+\\+ b/([^/\t\r ]+)/([^\t\r]+)")
                message(FATAL_ERROR "${patch}: \"${line}\" names no file of a JUCE module (b/<module>/<file>)")
            endif()
            list(APPEND modules "${CMAKE_MATCH_1}")
            set(original "${JUCE_MODULES_DIR}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
            if(EXISTS "${original}")
                file(SHA256 "${original}" hash)
                string(APPEND fingerprint " ${hash}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES modules)

    # The copies are made again only when the fingerprint changes, so that they keep their times and nothing
    # recompiles for a configuration alone.
    set(root "${TZ_JUCE_PATCHED_MODULES_DIR}")
    set(stamp "${root}/.applied")
    set(applied "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" applied)
    endif()
    if(NOT applied STREQUAL fingerprint)
        find_program(TZ_PATCH_EXECUTABLE patch REQUIRED)
        file(REMOVE_RECURSE "${root}")
        file(MAKE_DIRECTORY "${root}")
        foreach(module IN LISTS modules)
            file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${root}")
        endforeach()
        foreach(patch IN LISTS patches)
            execute_process(
                COMMAND "${TZ_PATCH_EXECUTABLE}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                        --directory "${root}" --input "${patch}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE "${root}")
                message(FATAL_ERROR "${patch} does not apply to JUCE ${JUCE_VERSION} in ${JUCE_MODULES_DIR}; refresh "
                                    "it against these sources or drop it:\n${output}")
            endif()
        endforeach()
        file(WRITE "${stamp}" "${fingerprint}")
    endif()
    if(modules STREQUAL "")
        return()
    endif()
    message(STATUS "JUCE modules patched from patches/juce: ${modules}")
    set(TZ_JUCE_INCLUDE_DIRS "${root}" "${JUCE_MODULES_DIR}" PARENT_SCOPE)

    # Every JUCE target compiles the patched copies and finds the patched modules' headers there first.
    get_property(juce_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER juce_targets INCLUDE REGEX "^juce_")
    foreach(target IN LISTS juce_targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(sources ${target} INTERFACE_SOURCES)
        if(sources)
            set(redirected "")
            foreach(source IN LISTS sources)
                foreach(module IN LISTS modules)
                    set(prefix "${JUCE_MODULES_DIR}/${module}/")
                    string(LENGTH "${prefix}" length)
                    string(SUBSTRING "${source}" 0 ${length} head)
                    if(head STREQUAL prefix)
                        string(SUBSTRING "${source}" ${length} -1 rest)
                        set(source "${root}/${module}/${rest}")
                    endif()
                endforeach()
                list(APPEND redirected "${source}")
            endforeach()
            set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${redirected})
        endif()
        get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if(includes AND "${JUCE_MODULES_DIR}" IN_LIST includes)
            set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${root}" ${includes})
        endif()
    endforeach()
endfunction()

function(tz_juce_module_sources out)
    set(files "")
    foreach(pattern IN LISTS ARGN)
        file(GLOB found "${JUCE_MODULES_DIR}/${pattern}" "${TZ_JUCE_PATCHED_MODULES_DIR}/${pattern}")
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()
