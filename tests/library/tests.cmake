# The library command on a real folder: open (migrate), back up, list, restore.
add_test(NAME LibraryCommand.OpensBacksUpAndRestores
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-command.sh $<TARGET_FILE:nivlet-library>)
# Importing Markdown and text files into a library folder and searching them.
add_test(NAME LibraryCommand.ImportsAndSearches
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-import.sh $<TARGET_FILE:nivlet-library>)
