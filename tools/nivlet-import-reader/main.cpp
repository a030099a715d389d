// nivlet-import-reader: reads one PDF or DOCX file in a process of its own, under memory
// and CPU limits, and writes the document (or why it could not be read) as JSON. The import
// dispatcher starts it for each such file and kills it when the read runs out of time.

#include <string>
#include <vector>

#include "import/ReaderProcess.h"

int main(int argc, char** argv) {
    return nivlet::ReaderProcess::serve(std::vector<std::string>(argv + 1, argv + argc));
}
