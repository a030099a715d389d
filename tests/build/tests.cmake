# The build's check of core/'s include floors, against an upward include planted in each form.
add_test(NAME IncludeFloors.PlantedIncludes
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/include-floors-planted
                 ${PROJECT_SOURCE_DIR}/scripts/check-include-floors)
