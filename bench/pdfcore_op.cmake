# The PDF tools call only the text conversions of the platform layer; the program is linked
# with --as-needed so the layer's other files do not bring GLib and GIO into it (the C++
# library comes first: the layer's C++20 objects carry copies of library templates that would
# otherwise be picked to satisfy the PDF tools' references and pull those files in).
set(KELM_BENCH_LIBS_pdfcore_op -Wl,--as-needed stdc++ kelm_pdfcore)
