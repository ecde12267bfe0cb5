# cmake -DLIST_FILE=<list> -DKEPT_FILE=<copy> -P orvane_keep_list_time.cmake
#
# LIST_FILE was just rewritten. When it says the same as KEPT_FILE (the list as
# it was last time it changed) and none of the files it names is newer than
# that copy, LIST_FILE gets the copy's time back, so that what is built from
# it is not built again. Otherwise the new list becomes the copy, with its time.
# See orvane_qml.cmake.
if(NOT EXISTS "${LIST_FILE}")
  return()
endif()
file(READ "${LIST_FILE}" listed)
set(same FALSE)
if(EXISTS "${KEPT_FILE}")
  file(READ "${KEPT_FILE}" kept)
  if(listed STREQUAL kept)
    set(same TRUE)
    string(REPLACE "\n" ";" named "${listed}")
    foreach(file IN LISTS named)
      # Also true when a file is missing or has the very same time.
      if(NOT file STREQUAL "" AND "${file}" IS_NEWER_THAN "${KEPT_FILE}")
        set(same FALSE)
        break()
      endif()
    endforeach()
  endif()
endif()
if(same)
  execute_process(COMMAND touch -r "${KEPT_FILE}" "${LIST_FILE}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not give ${LIST_FILE} its previous time back")
  endif()
else()
  get_filename_component(kept_dir "${KEPT_FILE}" DIRECTORY)
  file(MAKE_DIRECTORY "${kept_dir}")
  file(COPY_FILE "${LIST_FILE}" "${KEPT_FILE}")
  # The copy's time to the nanosecond: file(COPY) keeps only whole seconds.
  execute_process(COMMAND touch -r "${LIST_FILE}" "${KEPT_FILE}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not give ${KEPT_FILE} the time of ${LIST_FILE}")
  endif()
endif()
