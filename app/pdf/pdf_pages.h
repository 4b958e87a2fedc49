// The lists of the PDF-to-Word page and of the four PDF tool pages, made by the category
// pages' factory for their pairs of document kinds.
#pragma once

// Registers the five list classes; a second call changes nothing.
void RegisterPdfPageControllers();
