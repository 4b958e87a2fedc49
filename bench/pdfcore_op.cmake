# The PDF tools call only the text conversions of the platform layer; the program is linked
# with --as-needed so the layer's other files do not bring GLib and GIO into it (the C++
# library comes first: the layer's C++20 objects carry copies of library templates that would
# otherwise be picked to satisfy the PDF tools' references and pull those files in).
set(KELM_BENCH_LIBS_pdfcore_op -Wl,--as-needed stdc++ kelm_pdfcore)
# The layer is built a few sources to an object (unity build): the text conversions would share
# an object with the files that use GLib and bring them in after all. They get one of their own.
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/text_codec.cpp
  DIRECTORY ${PROJECT_SOURCE_DIR}/platform PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
