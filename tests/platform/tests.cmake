# Extra test programs of the platform layer, each in its own file.
if(NIVLET_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/LzfseFuzz.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/ImageHeaderFuzz.cmake)
endif()
