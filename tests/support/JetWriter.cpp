/*
 * Builds a whole database file in memory as 4096-byte pages and writes it out in one go. Each
 * table's columns are laid out first, its rows are encoded against that layout and packed into
 * pages, and only then are page numbers handed out, because they depend on how many data pages
 * each table needs. The catalogue comes last among the tables, since its rows hold the others'
 * definition pages. Usage maps then record which pages belong to which table. Page 0 is the
 * header, 1 the usage maps, 2 and 3 the catalogue, and the tables given start at 4.
 */
#include "JetWriter.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kDataPageHeader = 14;  // type, 1, free space, table page, stamp, row count
constexpr std::size_t kColumnEntrySize = 25;
constexpr std::size_t kColumnsStart = 63;
constexpr std::uint32_t kStructureTag = 1625;
constexpr std::uint32_t kCatalogueTablePage = 2;
constexpr std::uint32_t kUsageMapPage = 1;

using Bytes = std::vector<std::uint8_t>;
using Page = std::array<std::uint8_t, kPageSize>;

// Stores the low 16 bits, low byte first, and drops anything above them, so callers keep their
// values in range: 0x0409 becomes 09 04.
void put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::uint8_t* at, std::uint32_t value) {
  put16(at, value & 0xFFFFu);
  put16(at + 2, value >> 16);
}
void append16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void append32(Bytes& out, std::uint32_t value) {
  append16(out, value & 0xFFFFu);
  append16(out, value >> 16);
}

// UTF-8 to UCS-2 little endian, the uncompressed text form of Jet 4, which holds the basic
// plane only.
Bytes ucs2(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9, appended as E9 00.
    std::uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    // Checked before the following bytes are read, so a sequence cut short at the end of the text
    // throws instead of running past it.
    if (i + extra >= text.size()) throw std::runtime_error("JetWriter: text is not UTF-8: " + text);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += extra + 1;
    if (code >= 0x10000)
      throw std::runtime_error("JetWriter: a character outside UCS-2 in " + text);
    append16(out, code);
  }
  return out;
}

// Column type codes of the format.
enum TypeCode : std::uint8_t {
  kBoolean = 0x01,
  kShort = 0x03,
  kLong = 0x04,
  kText = 0x0A,
  kLongBinary = 0x0B,
};

// Where a column's value sits in a row. fixedOffset counts from the first byte after the column
// count and matters only for fixed columns; variableIndex is the place among the variable columns
// and matters only for the others. Both are filled in by layOut().
struct ColumnLayout {
  std::string name;
  TypeCode type;
  std::uint16_t declaredLength;  // bytes
  bool fixed;
  bool autoNumber;
  std::uint16_t fixedOffset = 0;
  std::uint16_t variableIndex = 0;
};

struct TableLayout {
  std::string name;
  bool system = false;
  std::vector<ColumnLayout> columns;
  std::size_t fixedSize = 0;
  std::uint16_t variableCount = 0;
};

// Gives each column its place, in declaration order, with separate counters for fixed and variable
// columns. For the catalogue, Id, ParentId, Type and Flags get offsets 0, 4, 8 and 10, which makes
// fixedSize 14, while Name and LvProp become variable columns 0 and 1.
TableLayout layOut(const std::string& name, bool system, const std::vector<ColumnLayout>& columns) {
  TableLayout table{name, system, columns};
  for (auto& column : table.columns) {
    if (column.fixed) {
      column.fixedOffset = static_cast<std::uint16_t>(table.fixedSize);
      // A boolean lives in the null mask and takes no room among the fixed columns.
      table.fixedSize += column.type == kBoolean ? 0 : column.declaredLength;
    } else {
      column.variableIndex = table.variableCount++;
    }
  }
  return table;
}

ColumnLayout columnLayout(const JetColumn& column) {
  switch (column.type) {
    case JetType::Boolean:
      return {column.name, kBoolean, 1, true, false};
    case JetType::Short:
      return {column.name, kShort, 2, true, false};
    case JetType::Long:
      return {column.name, kLong, 4, true, column.autoNumber};
    case JetType::Text:
      // Text is declared in bytes at two per character, so a width of 50 gives 100.
      return {column.name, kText, static_cast<std::uint16_t>(column.width * 2), false, false};
  }
  throw std::logic_error("JetWriter: unknown column type");
}

// One row: column count, fixed columns, variable columns, then from the end backwards the null
// mask, the number of variable columns, their offsets (last first) and the end of their data.
Bytes encodeRow(const TableLayout& table, const std::vector<JetValue>& values) {
  if (values.size() != table.columns.size())
    throw std::runtime_error("JetWriter: a row of " + table.name + " has " +
                             std::to_string(values.size()) + " values for " +
                             std::to_string(table.columns.size()) + " columns");
  Bytes row;
  append16(row, static_cast<std::uint32_t>(table.columns.size()));
  // The fixed area is zero-filled at full size up front, so a NULL fixed column keeps its room and
  // the offsets after it still hold.
  row.resize(2 + table.fixedSize);
  Bytes nullMask((table.columns.size() + 7) / 8);
  std::vector<Bytes> variable(table.variableCount);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const auto& column = table.columns[i];
    const auto& value = values[i];
    bool present = value.has_value();
    // A set bit in the mask means a value is present, except for a boolean, whose bit is the value
    // itself. A NULL boolean is therefore stored just like false.
    if (present && column.type == kBoolean) present = std::get<bool>(*value);
    if (present) nullMask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    if (!value || column.type == kBoolean) continue;
    if (column.type == kText) {
      variable[column.variableIndex] = ucs2(std::get<std::string>(*value));
    } else {
      auto number = static_cast<std::uint32_t>(std::get<std::int32_t>(*value));
      std::uint8_t* at = row.data() + 2 + column.fixedOffset;
      column.type == kShort ? put16(at, number) : put32(at, number);
    }
  }
  std::vector<std::uint16_t> offsets;
  // A NULL or empty text adds no bytes but still gets an offset, equal to where the next column's
  // data starts; what tells the two apart is the mask bit.
  for (const auto& data : variable) {
    offsets.push_back(static_cast<std::uint16_t>(row.size()));
    row.insert(row.end(), data.begin(), data.end());
  }
  if (table.variableCount > 0) {
    append16(row, static_cast<std::uint32_t>(row.size()));
    for (auto at = offsets.rbegin(); at != offsets.rend(); ++at) append16(row, *at);
    append16(row, table.variableCount);
  }
  row.insert(row.end(), nullMask.begin(), nullMask.end());
  return row;
}

// Rows packed into data pages from the end of each page.
std::vector<std::vector<Bytes>> packRows(std::vector<Bytes> rows) {
  std::vector<std::vector<Bytes>> pages(1);
  std::size_t used = kDataPageHeader;
  for (auto& row : rows) {
    if (row.size() + 2 + kDataPageHeader > kPageSize)
      throw std::runtime_error("JetWriter: a row of " + std::to_string(row.size()) +
                               " bytes does not fit a page");
    if (used + row.size() + 2 > kPageSize) {
      pages.emplace_back();
      used = kDataPageHeader;
    }
    used += row.size() + 2;
    pages.back().push_back(std::move(row));
  }
  return pages;
}

// The offset table grows up from the header while row data grows down from the page end. Two rows
// of 17 bytes start at 4079 and 4062, which leaves 4062 - 14 - 4 = 4044 bytes free. The rows must
// already fit, as packRows() ensures.
Page dataPage(std::uint32_t tablePage, const std::vector<Bytes>& rows) {
  Page page{};
  page[0] = 0x01;
  page[1] = 0x01;
  put32(&page[4], tablePage);
  put16(&page[12], static_cast<std::uint32_t>(rows.size()));
  std::size_t end = kPageSize;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    end -= rows[i].size();
    std::copy(rows[i].begin(), rows[i].end(), page.begin() + static_cast<std::ptrdiff_t>(end));
    put16(&page[kDataPageHeader + 2 * i], static_cast<std::uint32_t>(end));
  }
  put16(&page[2], static_cast<std::uint32_t>(end - kDataPageHeader - 2 * rows.size()));
  return page;
}

struct PlacedTable {
  TableLayout layout;
  std::vector<std::vector<Bytes>> dataPages;
  std::size_t rowCount = 0;
  std::uint32_t nextAutoNumber = 0;
  std::uint32_t definitionPage = 0;
  std::uint8_t usageMapRow = 0;  // the free-space map is the row after it
};

// Reads rowCount, nextAutoNumber and usageMapRow, so these must be set before the call. The
// fixed-size column entries come first and the names follow in the same order: with two columns,
// the names start at 63 + 2 * 25 = 113.
Page definitionPage(const PlacedTable& table) {
  Page page{};
  const auto& layout = table.layout;
  page[0] = 0x02;
  page[1] = 0x01;
  put32(&page[12], kStructureTag);
  put32(&page[16], static_cast<std::uint32_t>(table.rowCount));
  put32(&page[20], table.nextAutoNumber);
  page[24] = table.nextAutoNumber > 0 ? 0x01 : 0x00;
  page[40] = layout.system ? 0x53 : 0x4E;
  auto columnCount = static_cast<std::uint32_t>(layout.columns.size());
  put16(&page[41], columnCount);
  put16(&page[43], layout.variableCount);
  put16(&page[45], columnCount);
  // A reference to a map packs the page number above an 8-bit row number: the first table after
  // the catalogue has maps in rows 2 and 3 of page 1, giving 0x102 and 0x103.
  put32(&page[55], (kUsageMapPage << 8) | table.usageMapRow);
  put32(&page[59], (kUsageMapPage << 8) | (table.usageMapRow + 1u));
  std::size_t at = kColumnsStart;
  for (std::size_t i = 0; i < layout.columns.size(); ++i, at += kColumnEntrySize) {
    const auto& column = layout.columns[i];
    page[at] = column.type;
    put32(&page[at + 1], kStructureTag);
    put16(&page[at + 5], static_cast<std::uint32_t>(i));
    put16(&page[at + 7], column.variableIndex);
    put16(&page[at + 9], static_cast<std::uint32_t>(i));
    if (column.type == kText) put16(&page[at + 11], 0x0409);  // general sort order
    page[at + 15] = static_cast<std::uint8_t>((column.fixed ? 0x01 : 0x00) | 0x02 |
                                              (column.autoNumber ? 0x04 : 0x00));
    put16(&page[at + 21], column.fixedOffset);
    put16(&page[at + 23], column.declaredLength);
  }
  for (const auto& column : layout.columns) {
    Bytes name = ucs2(column.name);
    put16(&page[at], static_cast<std::uint32_t>(name.size()));
    std::copy(name.begin(), name.end(), page.begin() + static_cast<std::ptrdiff_t>(at + 2));
    at += 2 + name.size();
  }
  if (at > kPageSize) throw std::runtime_error("JetWriter: table definition too long");
  put16(&page[2], static_cast<std::uint32_t>(kPageSize - at - 8));
  put32(&page[8], static_cast<std::uint32_t>(at - 8));
  return page;
}

// A type 0 usage map: a start page and one bit per page from there, up to the last of `pages`
// (in ascending order).
Bytes usageMap(const std::vector<std::uint32_t>& pages) {
  Bytes map{0x00};
  const std::uint32_t start = pages.empty() ? 0 : pages.front();
  append32(map, start);
  if (!pages.empty()) map.resize(5 + (pages.back() - start) / 8 + 1);
  for (auto page : pages)
    map[5 + (page - start) / 8] |= static_cast<std::uint8_t>(1u << ((page - start) % 8));
  return map;
}

// Pages that one bitmap page of a type 1 usage map covers: all but its 4-byte header.
constexpr std::uint32_t kPagesPerBitmapPage = (kPageSize - 4) * 8;
// The largest type 0 map: larger ones would not fit the map page beside the others.
constexpr std::size_t kLargestInlineMap = 512;

// Bitmap pages a type 1 usage map of a file of `pageCount` pages needs.
std::uint32_t bitmapPagesFor(std::uint32_t pageCount) {
  return pageCount / kPagesPerBitmapPage + 1;
}

// A type 1 usage map: the numbers of bitmap pages, the n-th of which has one bit per page from
// page n * kPagesPerBitmapPage on. Writes those pages, from `firstBitmapPage` on, into `pages`.
Bytes referenceMap(const std::vector<std::uint32_t>& owned, std::vector<Page>& pages,
                   std::uint32_t firstBitmapPage) {
  Bytes map{0x01};
  const std::uint32_t bitmaps = bitmapPagesFor(static_cast<std::uint32_t>(pages.size()));
  for (std::uint32_t n = 0; n < bitmaps; ++n) {
    append32(map, firstBitmapPage + n);
    pages.at(firstBitmapPage + n)[0] = 0x05;
    pages.at(firstBitmapPage + n)[1] = 0x01;
  }
  for (auto page : owned) {
    Page& bitmap = pages.at(firstBitmapPage + page / kPagesPerBitmapPage);
    const std::uint32_t bit = page % kPagesPerBitmapPage;
    bitmap[4 + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  return map;
}

// A table's data pages are consecutive, so their count alone decides the size of an inline map;
// from 4096 data pages on, the reference form is used.
bool needsReferenceMap(const PlacedTable& table) {
  return table.dataPages.size() / 8 >= kLargestInlineMap;
}

// RC4, with which the header hides a block of its fields under a fixed key.
void rc4(std::uint32_t key, std::uint8_t* data, std::size_t length) {
  std::array<std::uint8_t, 4> keyBytes{};
  put32(keyBytes.data(), key);
  std::array<std::uint8_t, 256> state{};
  for (std::size_t i = 0; i < 256; ++i) state[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + state[i] + keyBytes[i % 4]);
    std::swap(state[i], state[j]);
  }
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  for (std::size_t i = 0; i < length; ++i) {
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + state[x]);
    std::swap(state[x], state[y]);
    data[i] ^= state[static_cast<std::uint8_t>(state[x] + state[y])];
  }
}

Page headerPage() {
  Page page{};
  page[1] = 0x01;
  const std::string engine = "Standard Jet DB";
  std::copy(engine.begin(), engine.end(), page.begin() + 4);
  page[0x14] = 0x01;  // Jet 4
  put16(&page[0x3C], 1252);
  put16(&page[0x6E], 0x0409);  // sort order; the database key at 0x3E stays 0: not encrypted
  // Must come after the fields at 0x3C and 0x6E are set, as both lie in the 128 bytes from 0x18
  // that it covers. The engine name and the byte at 0x14 lie before that range and stay readable.
  rc4(0x6B39DAC7, &page[0x18], 128);
  return page;
}

TableLayout catalogueLayout() {
  return layOut("MSysObjects", true,
                {{"Id", kLong, 4, true, false},
                 {"ParentId", kLong, 4, true, false},
                 {"Name", kText, 256, false, false},
                 {"Type", kShort, 2, true, false},
                 {"Flags", kLong, 4, true, false},
                 {"LvProp", kLongBinary, 0, false, false}});
}

constexpr std::int32_t kTableObject = 1;
// The top bit makes this negative as a signed value; encodeRow() casts it back to unsigned, so the
// same 32 bits reach the file.
constexpr std::int32_t kSystemObjectFlags = static_cast<std::int32_t>(0x80000002u);

}  // namespace

void writeJetFile(const std::filesystem::path& path, const std::vector<JetTable>& tables) {
  // Slot 0 is the catalogue and slot t + 1 holds tables[t]; the same order later fixes the
  // catalogue rows and the usage map rows.
  std::vector<PlacedTable> placed(tables.size() + 1);
  placed[0].layout = catalogueLayout();
  std::uint32_t nextPage = kCatalogueTablePage + 2;  // the catalogue's definition and data page
  for (std::size_t t = 0; t < tables.size(); ++t) {
    auto& table = placed[t + 1];
    std::vector<ColumnLayout> columns;
    for (const auto& column : tables[t].columns) columns.push_back(columnLayout(column));
    table.layout = layOut(tables[t].name, false, columns);
    std::vector<Bytes> rows;
    for (const auto& values : tables[t].rows) {
      rows.push_back(encodeRow(table.layout, values));
      // encodeRow() has already rejected a row with the wrong number of values, so values[c] is in
      // range here. The counter ends one above the highest key: 3, 7 and 5 give 8. NULL keys are
      // passed over.
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].autoNumber && values[c])
          table.nextAutoNumber =
              std::max(table.nextAutoNumber,
                       static_cast<std::uint32_t>(std::get<std::int32_t>(*values[c])) + 1);
    }
    table.rowCount = rows.size();
    table.dataPages = packRows(std::move(rows));
    table.definitionPage = nextPage;
    // Takes one page for the definition and the data pages right behind it. Two tables with one
    // data page each get definitions at 4 and 6, and nextPage ends at 8.
    nextPage += 1 + static_cast<std::uint32_t>(table.dataPages.size());
  }

  auto& catalogue = placed[0];
  catalogue.definitionPage = kCatalogueTablePage;
  std::vector<Bytes> catalogueRows;
  for (const auto& table : placed) {
    std::int32_t flags = table.layout.system ? kSystemObjectFlags : 0;
    catalogueRows.push_back(
        encodeRow(catalogue.layout, {static_cast<std::int32_t>(table.definitionPage), 0,
                                     table.layout.name, kTableObject, flags, std::nullopt}));
  }
  catalogue.rowCount = catalogueRows.size();
  catalogue.dataPages = packRows(std::move(catalogueRows));
  // Only page 3 was set aside for catalogue rows; a second page would collide with the first
  // table's definition at 4.
  if (catalogue.dataPages.size() != 1)
    throw std::runtime_error("JetWriter: too many tables for one catalogue page");

  // The bitmap pages of large tables' usage maps come after all tables' pages.
  std::uint32_t pageCount = nextPage;
  for (const auto& table : placed)
    if (needsReferenceMap(table)) pageCount += bitmapPagesFor(nextPage);
  // Space was reserved by the page count before the bitmap pages were added, but referenceMap()
  // goes by the count with them. Both must give the same number, or the maps would overrun their
  // reserved pages.
  if (bitmapPagesFor(pageCount) != bitmapPagesFor(nextPage))
    throw std::runtime_error("JetWriter: the bitmap pages would need one more");
  std::uint32_t nextBitmapPage = nextPage;
  std::vector<Page> pages(pageCount);
  pages[0] = headerPage();
  std::vector<Bytes> maps;
  for (std::size_t t = 0; t < placed.size(); ++t) {
    auto& table = placed[t];
    // Each table pushes exactly two maps below, its own pages and then an empty free-space map, so
    // table t finds them in rows 2t and 2t + 1. definitionPage() writes this number, so it is set
    // first.
    table.usageMapRow = static_cast<std::uint8_t>(2 * t);
    std::vector<std::uint32_t> owned;
    pages[table.definitionPage] = definitionPage(table);
    for (std::size_t d = 0; d < table.dataPages.size(); ++d) {
      auto number = table.definitionPage + 1 + static_cast<std::uint32_t>(d);
      pages[number] = dataPage(table.definitionPage, table.dataPages[d]);
      owned.push_back(number);
    }
    if (needsReferenceMap(table)) {
      maps.push_back(referenceMap(owned, pages, nextBitmapPage));
      nextBitmapPage += bitmapPagesFor(pageCount);
    } else {
      maps.push_back(usageMap(owned));
    }
    maps.push_back(usageMap({}));
  }
  auto mapPages = packRows(std::move(maps));
  if (mapPages.size() != 1)
    throw std::runtime_error("JetWriter: too many tables for one usage map page");
  pages[kUsageMapPage] = dataPage(0, mapPages[0]);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& page : pages)
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(kPageSize));
  // A failed open or write leaves the stream in a failed state, so this one check after the flush
  // catches either.
  if (!out.flush()) throw std::runtime_error("JetWriter: cannot write " + path.string());
}

}  // namespace testing_support
