# A build with nothing changed must build nothing, also for the QML modules.
#
# With the Makefile generators, Qt 6.4 lists a QML module's moc JSON files in
# meta_types/<target>_json_file_list.txt from a custom target that runs at
# every build and rewrites the list even when it is the same. Every later step
# goes by file times: the list being newer reruns moc --collect-json, whose
# rule touches the module's metatypes.json, which reruns the type registrar,
# whose new .qmltypes reruns qmlcachegen on every view of the module, and all
# of that is compiled again (and the modules that import it follow).
#
#   orvane_qml_module_builds_once(target)
#
# Called after qt_add_qml_module, in the same directory: a step after the list is written gives the
# list back its previous time when neither it nor any JSON file it names
# changed, so the chain stops where nothing changed. Ninja needs none of this
# (the list is a real output there, and Ninja re-checks outputs after a step).
set(_orvane_keep_list_time_script "${CMAKE_CURRENT_LIST_DIR}/orvane_keep_list_time.cmake")

function(orvane_qml_module_builds_once target)
  if(CMAKE_GENERATOR MATCHES "Ninja" OR NOT TARGET ${target}_automoc_json_extraction)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(list_file "${binary_dir}/meta_types/${target}_json_file_list.txt")
  set(kept_file "${binary_dir}/meta_types/kept/${target}_json_file_list.txt")
  # A step of Qt's own listing target, run right after it: a target of its own
  # would have to come before ${target}, and AUTOMOC makes ${target}_autogen
  # (which the listing waits for) wait for everything ${target} waits for.
  add_custom_command(TARGET ${target}_automoc_json_extraction POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${list_file} -DKEPT_FILE=${kept_file} -P ${_orvane_keep_list_time_script}
    VERBATIM)
endfunction()
