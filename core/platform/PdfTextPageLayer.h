#pragma once

// Shared by the PDF adapters only: the poppler text page a PdfTextPage keeps for its probes.

#include <TextOutputDev.h>

#include "platform/PdfTextPage.h"

namespace nivlet {

struct PdfTextPage::Layer {
    explicit Layer(TextPage* page) : page(page) {}
    ~Layer() { page->decRefCnt(); }
    TextPage* page;
};

}  // namespace nivlet
