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

# tesk_subsystem_library(<name> DIRS <dir>... [FILES <file>...] [DEPS <target>...])
# One static library per subsystem. Sources are every .cpp/.h under the listed folders
# (not their subfolders, so two subsystems can share a parent folder), plus explicit files.
function(tesk_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;RECURSIVE_DIRS;FILES;DEPS;QML" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS ARG_RECURSIVE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(file IN LISTS ARG_FILES)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT sources)
    # A subsystem whose first sources arrive later still exists as a target.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    list(APPEND sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  tesk_unity(${name} 16)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TESK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL PROPERTY TESK_DIRS_${name} ${ARG_DIRS} ${ARG_RECURSIVE_DIRS})
  set_property(GLOBAL APPEND PROPERTY TESK_SUBSYSTEMS ${name})
endfunction()

