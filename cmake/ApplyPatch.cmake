# Applies a chain of patches to one of the framework's files, strictly: the file must be the very one
# the chain was made for (its SHA-256 in the patch folder's SHA256SUMS, keyed by its path under the
# modules folder, as `sha256sum -c` reads it from there), and every hunk must land where it was made,
# with no fuzz and no offset. A patch that closes a door in the host's process is never guessed into
# place.
#
# Configure includes this file and calls zelvora_apply_patches(); the same code runs as a script:
#   cmake -DMODULES=<modules folder> -DFILE=<path under it> -DPATCH_DIR=<folder> \
#         "-DPATCHES=<first.patch;second.patch>" -DOUTPUT=<patched copy> -P ApplyPatch.cmake

function(_zelvora_recorded_checksum sums file out)
    file(STRINGS "${sums}" lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([0-9a-f]+)  (.+)$" AND CMAKE_MATCH_2 STREQUAL file)
            set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# Writes the chain's result to `output` (only when it changes, so nothing rebuilds for nothing);
# `output`.1, .2, … keep each step.
function(zelvora_apply_patches modules file patch_dir output)
    set(original "${modules}/${file}")
    set(sums "${patch_dir}/SHA256SUMS")
    list(JOIN ARGN ", " names)

    _zelvora_recorded_checksum("${sums}" "${file}" recorded)
    if(recorded STREQUAL "")
        message(FATAL_ERROR "No checksum of the framework's ${file} is recorded in ${sums}: record the "
                            "checksum of the file its patches (${names}) were made against (sha256sum, run in ${modules}).")
    endif()
    file(SHA256 "${original}" actual)
    set(changed FALSE)
    set(redo "check every hunk still closes what it closes")
    if(NOT actual STREQUAL recorded)
        set(changed TRUE)
        string(APPEND redo ", and record the file's new checksum in ${sums}")
    endif()

    # Applied even to a changed file, to name the first patch that no longer fits it.
    get_filename_component(folder "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    set(input "${original}")
    set(step 0)
    set(before "")
    foreach(patch IN LISTS ARGN)
        math(EXPR step "${step} + 1")
        set(step_output "${output}.${step}")
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                                patch --fuzz=0 --forward --no-backup-if-mismatch --reject-file=-
                                      --output=${step_output} ${input} ${patch_dir}/${patch}
                        INPUT_FILE /dev/null RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
        # patch names a hunk only when it failed or had to move it.
        if(NOT result EQUAL 0 OR log MATCHES "Hunk #")
            list(JOIN before ", " earlier)
            if(changed)
                set(why "The framework's ${file} changed since ${patch_dir}/${patch} was made")
            elseif(earlier STREQUAL "")
                set(why "${patch_dir}/${patch} does not fit the framework's ${file} it was recorded for")
            else()
                set(why "${patch_dir}/${patch} does not fit the framework's ${file} after ${earlier}")
            endif()
            set(todo "re-make ${patch}")
            if(NOT earlier STREQUAL "")
                string(APPEND todo " on the output of ${earlier}")
            endif()
            string(APPEND todo " (diff -u)")
            list(LENGTH ARGN count)
            if(step LESS count)
                string(APPEND todo " and the patches after it in turn")
            endif()
            message(FATAL_ERROR "${why}:\n${log}In ${original}: ${todo}, ${redo}.")
        endif()
        set(input "${step_output}")
        list(APPEND before "${patch}")
    endforeach()

    if(changed)
        message(FATAL_ERROR "The framework's ${file} changed since the patches on it (${names}, in ${patch_dir}) were made "
                            "(SHA-256 ${actual}, recorded ${recorded}); they still apply, but the code "
                            "around them is not what they were checked against. In ${original}: re-make "
                            "them against it (diff -u), ${redo}.")
    endif()
    file(COPY_FILE "${input}" "${output}" ONLY_IF_DIFFERENT)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    zelvora_apply_patches("${MODULES}" "${FILE}" "${PATCH_DIR}" "${OUTPUT}" ${PATCHES})
endif()
