#include "components/pdf2word/doc_writer.h"

#include <glib.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include <map>
#include <vector>

#include "components/pdf2word/units.h"

#include "components/pdf2word/font_list.h"

namespace pdf2word {
namespace {

using Bytes = std::string;

void Put8(Bytes* out, unsigned value) { out->push_back(static_cast<char>(value & 0xFFU)); }
void Put16(Bytes* out, unsigned value) {
  Put8(out, value);
  Put8(out, value >> 8U);
}
void Put32(Bytes* out, uint32_t value) {
  Put16(out, value & 0xFFFFU);
  Put16(out, value >> 16U);
}
void Set32(Bytes* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*out)[at + static_cast<size_t>(i)] =
        static_cast<char>((value >> (8U * static_cast<unsigned>(i))) & 0xFFU);
  }
}
void PadTo(Bytes* out, size_t multiple) {
  while (out->size() % multiple != 0) {
    out->push_back('\0');
  }
}
void Sprm16(Bytes* out, unsigned sprm, unsigned value) {
  Put16(out, sprm);
  Put16(out, value);
}

// Where the text begins in the WordDocument stream (after the FIB).
constexpr uint32_t kFcText = 0x400;
constexpr unsigned kFkpSize = 512;

// Character and paragraph mark codes of the text stream.
constexpr char16_t kParagraphMark = 0x0D;
constexpr char16_t kSectionMark = 0x0C;
constexpr char16_t kCellMark = 0x07;
constexpr char16_t kColumnBreak = 0x0E;
constexpr char16_t kPicture = 0x01;

// Rows with more cells than this would outgrow the paragraph properties of a disk page; such
// tables are written as text.
constexpr size_t kMaxTableColumns = 10;

struct PropertyRun {
  uint32_t cp_end;  // first character after the run
  Bytes grpprl;
};

struct Section {
  uint32_t cp_end;
  Bytes grpprl;
};

// The FIB's fc/lcb pairs the writer fills, by their index in FibRgFcLcb97.
enum FcLcb : size_t {
  kStshfOrig = 0,
  kStshf = 1,
  kPlcfSed = 6,
  kPlcfBteChpx = 12,
  kPlcfBtePapx = 13,
  kSttbfFfn = 15,
  kDop = 31,
  kClx = 33,
  kFcLcbCount = 93,
};

// Packs (fc range, property) runs into 512-byte formatted disk pages; `papx` selects the
// paragraph layout (BxPap entries of 13 bytes) over the character one (1-byte offsets).
class FkpBuilder {
 public:
  explicit FkpBuilder(bool papx) : papx_(papx) {}

  void Add(uint32_t fc_start, uint32_t fc_end, const Bytes& prop) {
    if (!Fits(prop)) {
      Flush();
    }
    if (fcs_.empty()) {
      fcs_.push_back(fc_start);
    }
    fcs_.push_back(fc_end);
    props_.push_back(prop);
  }

  // The pages, each with the fc range it covers; `first_pn` is the page number of the first.
  void Finish() { Flush(); }
  const std::vector<Bytes>& pages() const { return pages_; }
  const std::vector<uint32_t>& bounds() const { return bounds_; }

 private:
  size_t EntrySize() const { return papx_ ? 13 : 1; }
  static size_t PropSize(const Bytes& prop) { return (prop.size() + 2) & ~size_t{1}; }

  bool Fits(const Bytes& prop) const {
    size_t used = 4 * (props_.size() + 2) + EntrySize() * (props_.size() + 1);
    for (const Bytes& p : props_) {
      used += PropSize(p);
    }
    return used + PropSize(prop) + 1 <= kFkpSize;
  }

  // Encodes one property for the page: a CHPX is cb + grpprl; a PAPX (istd + grpprl) is
  // cb with 2*cb-1 bytes, or 0, cb' and 2*cb' bytes when its length is even.
  Bytes Encode(const Bytes& prop) const {
    Bytes out;
    if (!papx_) {
      Put8(&out, static_cast<unsigned>(prop.size()));
    } else if (prop.size() % 2 == 1) {
      Put8(&out, static_cast<unsigned>((prop.size() + 1) / 2));
    } else {
      Put8(&out, 0);
      Put8(&out, static_cast<unsigned>(prop.size() / 2));
    }
    out += prop;
    return out;
  }

  void Flush() {
    if (props_.empty()) {
      return;
    }
    Bytes page(kFkpSize, '\0');
    for (size_t i = 0; i < fcs_.size(); ++i) {
      Set32(&page, 4 * i, fcs_[i]);
    }
    size_t entry = 4 * fcs_.size();
    size_t low = kFkpSize - 1;
    for (const Bytes& prop : props_) {
      const Bytes encoded = Encode(prop);
      low -= encoded.size();
      low &= ~size_t{1};
      page.replace(low, encoded.size(), encoded);
      page[entry] = static_cast<char>(low / 2);
      entry += EntrySize();
    }
    page[kFkpSize - 1] = static_cast<char>(props_.size());
    pages_.push_back(std::move(page));
    if (bounds_.empty()) {
      bounds_.push_back(fcs_.front());
    }
    bounds_.push_back(fcs_.back());
    fcs_.clear();
    props_.clear();
  }

  bool papx_;
  std::vector<uint32_t> fcs_;
  std::vector<Bytes> props_;
  std::vector<Bytes> pages_;
  std::vector<uint32_t> bounds_;
};

class DocWriter : public IDocumentWriter {
 public:
  explicit DocWriter(GsfOutput* sink) : sink_(sink) {}
  ~DocWriter() override { g_object_unref(sink_); }
  DocWriter(const DocWriter&) = delete;
  DocWriter& operator=(const DocWriter&) = delete;

  bool AddPage(PageModel&& page) override {
    if (!sections_.empty()) {
      // The section mark ends the page before and acts as its last paragraph mark.
      AppendMark(kSectionMark);
      sections_.back().cp_end = Cp();
    }
    sections_.push_back(
        Section{0, HasHead(page) ? SectionProperties(HeadSection(page)) : SectionProperties(page)});
    if (page.blocks.empty()) {
      AppendParagraph(Paragraph());
    }
    for (size_t i = 0; i < page.blocks.size(); ++i) {
      if (HasHead(page) && i == page.column_start) {  // the columns follow the head
        AppendMark(kSectionMark);
        sections_.back().cp_end = Cp();
        sections_.push_back(Section{0, SectionProperties(page)});
      }
      const Block& block = page.blocks[i];
      if (const auto* para = std::get_if<Paragraph>(&block)) {
        AppendParagraph(*para);
      } else if (const auto* table = std::get_if<Table>(&block)) {
        AppendTable(*table);
      } else if (const auto* image = std::get_if<Image>(&block)) {
        AppendPicture(*image);
      }
    }
    return text_.size() < (1U << 29U) &&
           data_.size() < (1U << 31U);  // the piece table addresses 2^30 bytes
  }

  bool Finish() override {
    if (sections_.empty()) {
      sections_.push_back(Section{0, SectionProperties(PageModel())});
      AppendParagraph(Paragraph());
    }
    sections_.back().cp_end = Cp();
    Bytes word;
    Bytes table;
    Build(&word, &table);
    GsfOutfile* ole = gsf_outfile_msole_new(sink_);
    if (ole == nullptr) {
      return false;
    }
    // Word.Document.8
    static const guint8 kClsid[16] = {0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), kClsid);
    bool ok = WriteStream(ole, "WordDocument", word) && WriteStream(ole, "1Table", table);
    if (!data_.empty()) {
      ok = ok && WriteStream(ole, "Data", data_);
    }
    const bool closed = gsf_output_close(GSF_OUTPUT(ole)) != FALSE;
    g_object_unref(ole);
    return ok && closed;
  }

 private:
  static bool WriteStream(GsfOutfile* ole, const char* name, const Bytes& bytes) {
    GsfOutput* child = gsf_outfile_new_child(ole, name, FALSE);
    if (child == nullptr) {
      return false;
    }
    const bool ok = gsf_output_write(child, bytes.size(),
                                     reinterpret_cast<const guint8*>(bytes.data())) != FALSE;
    const bool closed = gsf_output_close(child) != FALSE;
    g_object_unref(child);
    return ok && closed;
  }

  uint32_t Cp() const { return static_cast<uint32_t>(text_.size()); }

  void AddCharRun(const Bytes& chpx) {
    if (!chars_.empty() && chars_.back().grpprl == chpx) {
      chars_.back().cp_end = Cp();
    } else {
      chars_.push_back(PropertyRun{Cp(), chpx});
    }
  }

  void AppendMark(char16_t mark) {
    text_.push_back(mark);
    AddCharRun(last_chpx_);
    paras_.push_back(PropertyRun{Cp(), pending_papx_});
    pending_papx_ = DefaultPapx();
  }

  static Bytes DefaultPapx() {
    Bytes papx;
    Put16(&papx, 0);  // istd: Normal
    return papx;
  }

  Bytes CharProperties(const TextRun& run) {
    Bytes chpx;
    const unsigned font = static_cast<unsigned>(fonts_.IndexOf(run.font));
    Sprm16(&chpx, 0x4A4F, font);  // sprmCRgFtc0: ASCII
    Sprm16(&chpx, 0x4A50, font);  // sprmCRgFtc1: East Asian
    Sprm16(&chpx, 0x4A51, font);  // sprmCRgFtc2: other
    Sprm16(&chpx, 0x4A43, static_cast<unsigned>(HalfPoints(run.size_pt)));  // sprmCHps
    if (run.bold) {
      Put16(&chpx, 0x0835);  // sprmCFBold
      Put8(&chpx, 1);
    }
    if (run.italic) {
      Put16(&chpx, 0x0836);  // sprmCFItalic
      Put8(&chpx, 1);
    }
    if (run.underline) {
      Put16(&chpx, 0x2A3E);  // sprmCKul: single
      Put8(&chpx, 1);
    }
    if (run.color != 0) {
      Put16(&chpx, 0x6870);  // sprmCCv: COLORREF 0x00BBGGRR
      Put32(&chpx,
            ((run.color & 0xFFU) << 16U) | (run.color & 0xFF00U) | ((run.color >> 16U) & 0xFFU));
    }
    return chpx;
  }

  static Bytes ParagraphProperties(const Paragraph& para) {
    Bytes papx = DefaultPapx();
    Sprm16(&papx, 0xA413, static_cast<unsigned>(std::min(Twips(para.space_before_pt), 31680L)));
    if (para.indent_pt > 0) {
      Sprm16(&papx, 0x840F, static_cast<unsigned>(std::min(Twips(para.indent_pt), 31680L)));
    }
    if (para.first_line_pt != 0) {  // sprmPDxaLeft180: signed, negative hangs
      const long first = std::clamp(Twips(para.first_line_pt), -31680L, 31680L);
      Sprm16(&papx, 0x8411, static_cast<unsigned>(static_cast<uint16_t>(first)));
    }
    if (para.align != Align::kLeft) {
      Put16(&papx, 0x2403);  // sprmPJc80: 1 centre, 2 right, 3 both
      Put8(&papx, para.align == Align::kCenter ? 1 : para.align == Align::kRight ? 2 : 3);
    }
    if (para.line_pitch_pt > 0) {
      Put16(&papx, 0x6412);  // sprmPDyaLine: at least this many twips, not a multiple
      Put16(&papx, static_cast<unsigned>(std::min(Twips(para.line_pitch_pt), 31680L)));
      Put16(&papx, 0);
    }
    return papx;
  }

  void AppendText(const std::string& utf8) {
    glong count = 0;
    gunichar2* units =
        g_utf8_to_utf16(utf8.c_str(), static_cast<glong>(utf8.size()), nullptr, &count, nullptr);
    if (units == nullptr) {
      return;
    }
    for (glong i = 0; i < count; ++i) {
      const char16_t unit = units[i];
      // Characters below 0x20 are Word's own marks (cells, fields, breaks).
      text_.push_back(unit < 0x20 ? u' ' : unit);
    }
    g_free(units);
  }

  // One paragraph; `extra` adds paragraph sprms and `mark` ends it (a cell mark in tables).
  void AppendParagraph(const Paragraph& para, const Bytes& extra = Bytes(),
                       char16_t mark = kParagraphMark) {
    pending_papx_ = ParagraphProperties(para) + extra;
    if (para.column_break_before) {
      text_.push_back(kColumnBreak);
      AddCharRun(last_chpx_);
    }
    for (const TextRun& run : para.runs) {
      last_chpx_ = CharProperties(run);
      AppendText(run.text);
      AddCharRun(last_chpx_);
    }
    AppendMark(mark);
  }

  // A Word table: the paragraphs of each cell, the last ending in a cell mark, then a
  // row-end mark that carries the row's cell edges and borders.
  void AppendTable(const Table& table) {
    const size_t columns = table.column_widths_pt.size();
    if (columns == 0 || columns > kMaxTableColumns) {
      AppendTableAsText(table);
      return;
    }
    Bytes in_table;
    Put16(&in_table, 0x2416);  // sprmPFInTable
    Put8(&in_table, 1);
    for (size_t r = 0; r < table.rows.size(); ++r) {
      for (const TableCell& cell : table.rows[r]) {
        if (cell.paragraphs.empty()) {
          AppendParagraph(Paragraph(), in_table, kCellMark);
        }
        for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
          AppendParagraph(cell.paragraphs[i], in_table,
                          i + 1 == cell.paragraphs.size() ? kCellMark : kParagraphMark);
        }
      }
      AppendParagraph(Paragraph(), RowEnd(table, r, in_table), kCellMark);
    }
  }

  // The properties of a row's end mark: the row's cell edges, borders and merges.
  static Bytes RowEnd(const Table& table, size_t r, const Bytes& in_table) {
    const size_t columns = table.column_widths_pt.size();
    Bytes row_end = in_table;
    Put16(&row_end, 0x2417);  // sprmPFTtp: the row's end
    Put8(&row_end, 1);
    Sprm16(&row_end, 0x9602, 54);  // sprmTDxaGapHalf: half the gap between cells
    Bytes def;                     // TDefTableOperand
    Put8(&def, static_cast<unsigned>(columns));
    long edge = 0;
    Put16(&def, 0);
    for (double width : table.column_widths_pt) {
      edge += Twips(width);
      Put16(&def, static_cast<unsigned>(std::min(edge, 31680L)));
    }
    const auto& row = table.rows[r];
    for (size_t c = 0; c < columns; ++c) {
      // tcgrf: fFirstMerged, fMerged across; fVertMerge, fVertRestart down.
      unsigned flags = 0;
      if (c < row.size()) {
        if (row[c].merged_left) {
          flags |= 0x2U;
        } else if (c + 1 < row.size() && row[c + 1].merged_left) {
          flags |= 0x1U;
        }
        if (row[c].merged_up) {
          flags |= 0x20U;
        } else if (r + 1 < table.rows.size() && table.rows[r + 1][c].merged_up) {
          flags |= 0x60U;
        }
      }
      Put16(&def, flags);
      Put16(&def, 0);                         // wWidth
      for (int side = 0; side < 4; ++side) {  // top, left, bottom, right: single 1/2 pt black
        Put8(&def, 4);
        Put8(&def, 1);
        Put8(&def, 1);
        Put8(&def, 0);
      }
    }
    Put16(&row_end, 0xD608);  // sprmTDefTable; its size counts itself plus one
    Put16(&row_end, static_cast<unsigned>(def.size() + 1));
    row_end += def;
    return row_end;
  }

  // An inline picture: a picture character whose properties point at the picture in the
  // Data stream, stored there as a PICF header and an OfficeArt shape with its PNG or JPEG.
  void AppendPicture(const Image& image) {
    const std::string& picture = image.data;
    if (picture.empty()) {
      return;
    }
    const bool jpeg = image.format == PictureFormat::kJpeg;
    const uint32_t offset = static_cast<uint32_t>(data_.size());
    Bytes blip;  // OfficeArtBlipPNG or OfficeArtBlipJPEG (RGB, one UID)
    OfficeArtHeader(&blip, 0, jpeg ? 0x46A : 0x6E0, jpeg ? 0xF01D : 0xF01E,
                    static_cast<uint32_t>(17 + picture.size()));
    Bytes uid(16, '\0');
    Set32(&uid, 0, offset);  // unique within the file
    Set32(&uid, 4, static_cast<uint32_t>(picture.size()));
    blip += uid;
    Put8(&blip, 0xFF);  // tag
    Bytes store;        // OfficeArtFBSE holding the blip
    OfficeArtHeader(&store, 2, 6, 0xF007, static_cast<uint32_t>(36 + blip.size() + picture.size()));
    Put8(&store, jpeg ? 5 : 6);  // btWin32: JPEG or PNG
    Put8(&store, jpeg ? 5 : 6);  // btMacOS
    store += uid;
    Put16(&store, 0xFF);  // tag
    Put32(&store, static_cast<uint32_t>(blip.size() + picture.size()));
    Put32(&store, 1);  // cRef
    Put32(&store, 0);  // foDelay
    Put32(&store, 0);  // unused, cbName, unused
    Bytes shape;       // OfficeArtSpContainer: the picture frame that shows blip 1
    OfficeArtHeader(&shape, 0xF, 0, 0xF004, 16 + 14);
    OfficeArtHeader(&shape, 2, 75, 0xF00A, 8);                 // OfficeArtFSP, msosptPictureFrame
    Put32(&shape, 1025 + static_cast<uint32_t>(pictures_++));  // spid
    Put32(&shape, 0x00000A00);                                 // fHaveAnchor, fHaveSpt
    OfficeArtHeader(&shape, 3, 1, 0xF00B, 6);                  // OfficeArtFOPT with one property
    Put16(&shape, 0x4104);                                     // pib, a blip id
    Put32(&shape, 1);
    const uint32_t total =
        static_cast<uint32_t>(68 + shape.size() + store.size() + blip.size() + picture.size());
    Bytes picf;  // PICF
    Put32(&picf, total);
    Put16(&picf, 0x44);     // cbHeader
    Put16(&picf, 0x64);     // mfpf.mm: MM_SHAPE
    picf.append(6, '\0');   // xExt, yExt, swHMF
    picf.append(14, '\0');  // innerHeader
    Put16(&picf, static_cast<unsigned>(std::min(Twips(image.width_pt), 31680L)));   // dxaGoal
    Put16(&picf, static_cast<unsigned>(std::min(Twips(image.height_pt), 31680L)));  // dyaGoal
    Put16(&picf, 1000);                                                             // mx: 100 %
    Put16(&picf, 1000);                                                             // my
    picf.append(38 - 8, '\0');  // cropping, borders, reserved
    Put16(&picf, 0);            // cProps
    data_ += picf;
    data_ += shape;
    data_ += store;
    data_ += blip;
    data_ += picture;

    pending_papx_ = DefaultPapx();
    Bytes chpx;
    Put16(&chpx, 0x6A03);  // sprmCPicLocation
    Put32(&chpx, offset);
    Put16(&chpx, 0x0855);  // sprmCFSpec
    Put8(&chpx, 1);
    text_.push_back(kPicture);
    AddCharRun(chpx);
    last_chpx_ = Bytes();
    AppendMark(kParagraphMark);
  }

  static void OfficeArtHeader(Bytes* out, unsigned version, unsigned instance, unsigned type,
                              uint32_t length) {
    Put16(out, (version & 0xFU) | (instance << 4U));
    Put16(out, type);
    Put32(out, length);
  }

  // A table too wide for one row's properties: one paragraph per row, cells apart by tabs.
  void AppendTableAsText(const Table& table) {
    for (const auto& row : table.rows) {
      pending_papx_ = DefaultPapx();
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) {
          text_.push_back(u'\t');
          AddCharRun(last_chpx_);
        }
        for (const Paragraph& para : row[c].paragraphs) {
          for (const TextRun& run : para.runs) {
            last_chpx_ = CharProperties(run);
            AppendText(run.text + " ");
            AddCharRun(last_chpx_);
          }
        }
      }
      AppendMark(kParagraphMark);
    }
  }

  static Bytes SectionProperties(const PageModel& page) {
    Bytes sepx;
    Put16(&sepx, 0x3009);  // sprmSBkc: columns under a head continue its page, else new page
    Put8(&sepx, HasHead(page) ? 0 : 2);
    Sprm16(&sepx, 0xB01F, static_cast<unsigned>(Twips(page.width_pt)));   // sprmSXaPage
    Sprm16(&sepx, 0xB020, static_cast<unsigned>(Twips(page.height_pt)));  // sprmSYaPage
    Sprm16(&sepx, 0xB021, static_cast<unsigned>(Twips(page.margin_left_pt)));
    Sprm16(&sepx, 0xB022, static_cast<unsigned>(Twips(page.margin_right_pt)));
    Sprm16(&sepx, 0x9023, static_cast<unsigned>(Twips(page.margin_top_pt)));
    Sprm16(&sepx, 0x9024, static_cast<unsigned>(Twips(page.margin_bottom_pt)));
    if (page.width_pt > page.height_pt) {
      Put16(&sepx, 0x301D);  // sprmSBOrientation: landscape
      Put8(&sepx, 2);
    }
    if (page.columns > 1) {
      Sprm16(&sepx, 0x500B, static_cast<unsigned>(page.columns - 1));           // sprmSCcolumns
      Sprm16(&sepx, 0x900C, static_cast<unsigned>(Twips(page.column_gap_pt)));  // sprmSDxaColumns
    }
    return sepx;
  }

  static Bytes StyleSheet() {
    auto style = [](unsigned sti, unsigned stk, unsigned istd_next, const std::u16string& name,
                    bool paragraph) {
      Bytes std_bytes;
      Put16(&std_bytes, sti);
      Put16(&std_bytes, stk | (0xFFFU << 4U));                       // istdBase: none
      Put16(&std_bytes, (paragraph ? 2U : 1U) | (istd_next << 4U));  // cupx, istdNext
      Put16(&std_bytes, 0);                                          // bchUpe, set below
      Put16(&std_bytes, 0);                                          // grfstd
      Put16(&std_bytes, static_cast<unsigned>(name.size()));
      for (char16_t c : name) {
        Put16(&std_bytes, c);
      }
      Put16(&std_bytes, 0);
      if (paragraph) {
        Put16(&std_bytes, 2);  // UpxPapx: istd only
        Put16(&std_bytes, 0);
      }
      Put16(&std_bytes, 0);  // UpxChpx: empty
      std_bytes[6] = static_cast<char>(std_bytes.size() & 0xFFU);
      std_bytes[7] = static_cast<char>(std_bytes.size() >> 8U);
      return std_bytes;
    };
    constexpr unsigned kStyles = 15;
    Bytes stsh;
    Put16(&stsh, 18);       // cbStshi
    Put16(&stsh, kStyles);  // cstd
    Put16(&stsh, 10);       // cbSTDBaseInFile
    Put16(&stsh, 1);        // fStdStylenamesWritten
    Put16(&stsh, 91);       // stiMaxWhenSaved
    Put16(&stsh, 15);       // istdMaxFixedWhenSaved
    Put16(&stsh, 0);        // nVerBuiltInNamesWhenSaved
    Put16(&stsh, 0);        // default fonts: ASCII, East Asian, other
    Put16(&stsh, 0);
    Put16(&stsh, 0);
    for (unsigned istd = 0; istd < kStyles; ++istd) {
      Bytes entry;
      if (istd == 0) {
        entry = style(0, 1, 0, u"Normal", true);
      } else if (istd == 10) {
        entry = style(65, 2, 10, u"Default Paragraph Font", false);
      }
      Put16(&stsh, static_cast<unsigned>(entry.size()));
      stsh += entry;
    }
    return stsh;
  }

  Bytes FontTable() const {
    Bytes table;
    const size_t count = fonts_.empty() ? 1 : fonts_.size();
    Put16(&table, static_cast<unsigned>(count));
    Put16(&table, 0);  // cbExtra
    for (size_t i = 0; i < count; ++i) {
      const std::string& name = fonts_.empty() ? FontList::kDefaultFont : fonts_.names()[i];
      glong units = 0;
      gunichar2* wide = g_utf8_to_utf16(name.c_str(), -1, nullptr, &units, nullptr);
      const size_t length = wide == nullptr ? 0 : std::min<size_t>(static_cast<size_t>(units), 100);
      Bytes ffn;
      Put8(&ffn, 0x26);           // ffid: variable pitch, TrueType, family "don't care"
      Put16(&ffn, 400);           // wWeight
      Put8(&ffn, 1);              // chs: DEFAULT_CHARSET
      Put8(&ffn, 0);              // ixchSzAlt: no alternative name
      ffn.append(10 + 24, '\0');  // panose and font signature
      for (size_t c = 0; c < length; ++c) {
        Put16(&ffn, wide[c]);
      }
      Put16(&ffn, 0);
      g_free(wide);
      Put8(&table, static_cast<unsigned>(ffn.size()));
      table += ffn;
    }
    return table;
  }

  void Build(Bytes* word, Bytes* table) {
    const uint32_t ccp = Cp();
    // WordDocument: FIB, text, then the formatted disk pages and section properties.
    word->assign(kFcText, '\0');
    for (char16_t unit : text_) {
      Put16(word, unit);
    }
    PadTo(word, kFkpSize);
    FkpBuilder chpx(false);
    uint32_t cp = 0;
    for (const PropertyRun& run : chars_) {
      chpx.Add(kFcText + 2 * cp, kFcText + 2 * run.cp_end, run.grpprl);
      cp = run.cp_end;
    }
    chpx.Finish();
    FkpBuilder papx(true);
    cp = 0;
    for (const PropertyRun& run : paras_) {
      papx.Add(kFcText + 2 * cp, kFcText + 2 * run.cp_end, run.grpprl);
      cp = run.cp_end;
    }
    papx.Finish();
    const uint32_t chpx_pn = static_cast<uint32_t>(word->size() / kFkpSize);
    for (const Bytes& page : chpx.pages()) {
      *word += page;
    }
    const uint32_t papx_pn = static_cast<uint32_t>(word->size() / kFkpSize);
    for (const Bytes& page : papx.pages()) {
      *word += page;
    }
    std::vector<uint32_t> sepx_fc;
    for (const Section& section : sections_) {
      sepx_fc.push_back(static_cast<uint32_t>(word->size()));
      Put16(word, static_cast<unsigned>(section.grpprl.size()));
      *word += section.grpprl;
      PadTo(word, 2);
    }

    std::vector<std::pair<uint32_t, uint32_t>> fclcb(kFcLcbCount, {0, 0});
    auto place = [&](FcLcb index, const Bytes& bytes) {
      fclcb[index] = {static_cast<uint32_t>(table->size()), static_cast<uint32_t>(bytes.size())};
      *table += bytes;
    };
    place(kStshf, StyleSheet());
    fclcb[kStshfOrig] = fclcb[kStshf];
    Bytes sed;
    Put32(&sed, 0);
    for (const Section& section : sections_) {
      Put32(&sed, section.cp_end);
    }
    for (uint32_t fc : sepx_fc) {
      Put16(&sed, 0);   // fn
      Put32(&sed, fc);  // fcSepx
      Put16(&sed, 0);   // fnMpr
      Put32(&sed, 0xFFFFFFFFU);
    }
    place(kPlcfSed, sed);
    auto bte = [](const FkpBuilder& fkp, uint32_t first_pn) {
      Bytes plc;
      for (uint32_t fc : fkp.bounds()) {
        Put32(&plc, fc);
      }
      for (size_t i = 0; i < fkp.pages().size(); ++i) {
        Put32(&plc, first_pn + static_cast<uint32_t>(i));
      }
      return plc;
    };
    place(kPlcfBteChpx, bte(chpx, chpx_pn));
    place(kPlcfBtePapx, bte(papx, papx_pn));
    place(kSttbfFfn, FontTable());
    place(kDop, DocumentProperties());
    Bytes clx;
    Put8(&clx, 0x02);  // Pcdt
    Put32(&clx, 4 * 2 + 8);
    Put32(&clx, 0);
    Put32(&clx, ccp);
    Put16(&clx, 0);        // piece flags
    Put32(&clx, kFcText);  // fc of 16-bit text
    Put16(&clx, 0);        // prm
    place(kClx, clx);

    // Streams under 4096 bytes would go to the compound file's mini stream, which several
    // readers do not follow for the document streams; Word never writes them that small.
    if (word->size() < 4096) {
      word->resize(4096, '\0');
    }
    if (table->size() < 4096) {
      table->resize(4096, '\0');
    }
    WriteFib(word, ccp, !data_.empty(), fclcb);
  }

  // Dop97: defaults, but for the numbering starts of notes and the default tab stop.
  static Bytes DocumentProperties() {
    Bytes dop(500, '\0');
    dop[2] = 0x04;                            // nFtn: footnotes start at 1
    dop[10] = static_cast<char>(720 & 0xFF);  // dxaTab: half an inch
    dop[11] = static_cast<char>(720 >> 8);
    dop[14] = static_cast<char>(360 & 0xFF);  // dxaHotZ
    dop[15] = static_cast<char>(360 >> 8);
    dop[52] = 0x04;  // nEdn: endnotes start at 1
    return dop;
  }

  static void WriteFib(Bytes* word, uint32_t ccp, bool has_pictures,
                       const std::vector<std::pair<uint32_t, uint32_t>>& fclcb) {
    Bytes fib;
    Put16(&fib, 0xA5EC);  // wIdent
    Put16(&fib, 0x00C1);  // nFib: Word 97
    Put16(&fib, 0);
    Put16(&fib, 0x0409);                          // lid
    Put16(&fib, 0);                               // pnNext
    Put16(&fib, has_pictures ? 0x1208 : 0x1200);  // fWhichTblStm (1Table), fExtChar, fHasPic
    Put16(&fib, 0x00BF);                          // nFibBack
    Put32(&fib, 0);                               // lKey
    Put8(&fib, 0);                                // envr
    Put8(&fib, 0);
    Put16(&fib, 0);
    Put16(&fib, 0);
    Put32(&fib, kFcText);            // fcMin, for older readers
    Put32(&fib, kFcText + 2 * ccp);  // fcMac
    Put16(&fib, 14);                 // csw
    for (int i = 0; i < 13; ++i) {
      Put16(&fib, 0);
    }
    Put16(&fib, 0x0804);  // lidFE: Chinese (PRC)
    Put16(&fib, 22);      // cslw
    const size_t cb_mac_at = fib.size();
    Put32(&fib, 0);  // cbMac, set below
    Put32(&fib, 0);
    Put32(&fib, 0);
    Put32(&fib, ccp);  // ccpText
    for (int i = 4; i < 22; ++i) {
      Put32(&fib, 0);
    }
    Put16(&fib, kFcLcbCount);
    for (const auto& [fc, lcb] : fclcb) {
      Put32(&fib, fc);
      Put32(&fib, lcb);
    }
    Put16(&fib, 0);  // cswNew
    Set32(&fib, cb_mac_at, static_cast<uint32_t>(word->size()));
    word->replace(0, fib.size(), fib);
  }

  GsfOutput* sink_;
  std::u16string text_;
  Bytes data_;  // the Data stream: the pictures
  std::vector<PropertyRun> chars_;
  std::vector<PropertyRun> paras_;
  std::vector<Section> sections_;
  Bytes last_chpx_;
  Bytes pending_papx_ = DefaultPapx();
  FontList fonts_;
  int pictures_ = 0;
};

}  // namespace

std::unique_ptr<IDocumentWriter> CreateDocWriter(const std::string& path) {
  GError* error = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
  if (sink == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  return std::make_unique<DocWriter>(sink);
}

}  // namespace pdf2word
