# Helpers shared by the project's CMakeLists files.

# Adds every sub-folder of the current folder that has its own CMakeLists.txt (one program,
# test group, benchmark or fuzz target each).
function(twkit_add_subfolders)
  file(GLOB _subdirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_d IN LISTS _subdirs)
    if(IS_DIRECTORY ${_d} AND EXISTS ${_d}/CMakeLists.txt)
      add_subdirectory(${_d})
    endif()
  endforeach()
endfunction()

# One GoogleTest program NAME from every .cpp of the current folder, linked with LIBRARY and
# registered with CTest.
function(twkit_add_unit_tests name library)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_tests AND TARGET ${library})
    add_executable(${name} ${_tests})
    target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
