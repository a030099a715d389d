# What nivlet-folder prints of a fake repository: a person's view of what a model is shown.
add_test(NAME FolderCommands.ShowWhatAModelSees
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/folder-commands.sh $<TARGET_FILE:nivlet-folder>)
