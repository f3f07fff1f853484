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
  if(TESK_UNITY_BUILD)
    # Compiling a library's sources sixteen to a translation unit parses the Qt
    # headers a sixteenth as often: the cold build takes a fraction of the time.
    # Sources whose file-local names clash with a neighbour's compile alone.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # GCC takes a source included into a unity unit for a header and would warn about
    # every coroutine frame holding a lambda.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt alone)
    list(TRANSFORM alone PREPEND ${PROJECT_SOURCE_DIR}/)
    list(FILTER alone INCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/")
    if(alone)
      set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TESK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL PROPERTY TESK_DIRS_${name} ${ARG_DIRS} ${ARG_RECURSIVE_DIRS})
  set_property(GLOBAL APPEND PROPERTY TESK_SUBSYSTEMS ${name})
endfunction()

