# tesk_unity(<target> <batch>): with TESK_UNITY_BUILD, compiles the target's sources
# <batch> to a translation unit, so the Qt headers are parsed that many times less
# often: the cold build takes a fraction of the time. Sources whose file-local names
# clash with a neighbour's are listed in cmake/unity-skip.txt and compile alone.
function(tesk_unity target batch)
  if(NOT TESK_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # GCC takes a source included into a unity unit for a header and would warn about
  # every coroutine frame holding a lambda.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt alone)
  list(TRANSFORM alone PREPEND ${PROJECT_SOURCE_DIR}/)
  list(FILTER alone INCLUDE REGEX "^${dir}/")
  if(alone)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# tesk_subsystem_library(<name> [DEPS <target>...])
# One static library per folder of src/, called from that folder's CMakeLists.txt: its
# sources are every .cpp/.h of the folder and of its sub-folders (its topics). Sources
# include each other by their path from src/.
function(tesk_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A subsystem whose first sources arrive later still exists as a target.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    list(APPEND sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  # A whole library (up to 64 sources) to a unit: every unit parses the Qt, QCoro and
  # JSON headers again, which costs about as much as optimising sixteen sources' own
  # code. The largest library's unit (about a minute and a half) leaves the other jobs
  # room even on two cores.
  tesk_unity(${name} 64)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TESK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  # The folder under src/ (and under tests/, where its tests are).
  set_property(GLOBAL PROPERTY TESK_DIRS_${name} ${folder})
  set_property(GLOBAL APPEND PROPERTY TESK_SUBSYSTEMS ${name})
endfunction()

# tesk_library_qml(<name> URI <uri> [IMPORTS <uri>...])
# The library's QML views (every .qml under its folder) as the module <uri>, served flat
# as qrc:/qt/qml/<uri as a path>/<File>.qml whatever the topic folder, so a view's module
# and file name are its whole address (C++ asks tesk::viewUrl, shell/view_url.h, for it);
# two views of one library therefore never share a file name.
# The generated type registrations include each header by its bare file name, so
# every folder of the library is on its private include path.
function(tesk_library_qml name)
  cmake_parse_arguments(ARG "" "URI" "IMPORTS" ${ARGN})
  file(GLOB_RECURSE views CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  set(view_names)
  foreach(view IN LISTS views)
    get_filename_component(view_name ${view} NAME)
    if(view_name IN_LIST view_names)
      message(FATAL_ERROR "${ARG_URI}: two views named ${view_name}; one module serves its views by file name alone")
    endif()
    list(APPEND view_names ${view_name})
    set_source_files_properties(${view} PROPERTIES QT_RESOURCE_ALIAS ${view_name})
  endforeach()
  string(REPLACE "." "/" uri_path ${ARG_URI})
  set(imports)
  if(ARG_IMPORTS)
    set(imports IMPORTS ${ARG_IMPORTS})
  endif()
  qt_add_qml_module(${name}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    NO_PLUGIN
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/qml/${uri_path}
    QML_FILES ${views}
    ${imports})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(header_dirs)
  foreach(header IN LISTS headers)
    get_filename_component(header_dir ${header} DIRECTORY)
    list(APPEND header_dirs ${header_dir})
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  target_include_directories(${name} PRIVATE ${header_dirs})
endfunction()

