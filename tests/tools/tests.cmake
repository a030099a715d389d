# The command-line tests run every program built under tools/, app/ and bridge/ as a person
# runs them.
add_dependencies(nivlet-tests nivlet-library nivlet-import-reader nivlet-ask nivlet-pdf-page nivlet-frames
                 nivlet-folder nivlet-typeset nivlet-figure nivlet-app nivlet-mcp)
