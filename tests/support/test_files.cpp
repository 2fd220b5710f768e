#include "test_files.hpp"

#include <minizip/unzip.h>

#include <memory>
#include <stdexcept>
#include <string_view>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

extern char** environ;

namespace brondale::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brondale-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only entries behind; make them removable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string RunPythonScript(const TempDir& dir, const std::string& python, const std::string& script,
                            const std::vector<std::string>& args) {
  const std::string stderr_path = dir.File("script-stderr.txt");
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  // Standard error goes to a file, so one pipe is all there is to drain.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> words = {python, "-I", script};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawn_error = ::posix_spawn(&pid, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  if (spawn_error != 0) {
    ::close(out_pipe[0]);
    throw std::runtime_error("cannot start " + python + ": error " + std::to_string(spawn_error));
  }

  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out_pipe[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(buffer, static_cast<size_t>(got));
  }
  ::close(out_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command = script;
    for (const std::string& arg : args) command += " " + arg;
    throw std::runtime_error("`" + command + "` failed (wait status " + std::to_string(status) + "):\n" +
                             ReadBytes(stderr_path));
  }
  return output;
}

std::string FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex field from a script: " + hex);
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned byte = 0;
    auto result = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
    if (result.ec != std::errc() || result.ptr != hex.data() + i + 2) {
      throw std::runtime_error("bad hex field from a script: " + hex);
    }
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

namespace {

void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

RawZipEntry StoredEntry(const std::string& name, const std::string& content) {
  RawZipEntry entry;
  entry.name = name;
  entry.crc = static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  entry.size = content.size();
  entry.stored = content;
  return entry;
}

namespace {

// Deflates what `next` gives, piece after piece, until it gives an empty piece.
template <typename Next>
RawZipEntry Deflate(const std::string& name, Next next) {
  RawZipEntry entry;
  entry.name = name;
  entry.method = 8;
  z_stream stream{};
  if (::deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  uLong crc = ::crc32(0, nullptr, 0);
  char out[1 << 16];
  for (bool last = false; !last;) {
    const std::string_view piece = next();
    last = piece.empty();
    if (!last) crc = ::crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
    entry.size += piece.size();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      if (::deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) {
        ::deflateEnd(&stream);
        throw std::runtime_error("deflate failed");
      }
      entry.stored.append(out, sizeof out - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  ::deflateEnd(&stream);
  entry.crc = static_cast<uint32_t>(crc);
  return entry;
}

}  // namespace

RawZipEntry DeflatedEntry(const std::string& name, const std::string& content) {
  bool given = false;
  return Deflate(name, [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return content;
  });
}

RawZipEntry DeflatedZeros(const std::string& name, uint64_t size) {
  const std::string zeros(1 << 20, '\0');
  uint64_t left = size;
  return Deflate(name, [&]() -> std::string_view {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    left -= n;
    return std::string_view(zeros.data(), n);
  });
}

void WriteRawZip(const std::string& path, const std::vector<RawZipEntry>& entries) {
  std::string archive;
  std::string directory;
  for (const RawZipEntry& entry : entries) {
    const auto offset = static_cast<uint32_t>(archive.size());
    // Local header: signature, version, flags, method, time and date.
    const bool later = entry.data_descriptor;
    Put32(archive, 0x04034b50);
    Put16(archive, 20);
    Put16(archive, later ? 8 : 0);
    Put16(archive, entry.method);
    Put32(archive, entry.dos_time);
    Put32(archive, later ? 0 : entry.crc);
    Put32(archive, later ? 0 : static_cast<uint32_t>(entry.stored.size()));
    Put32(archive, later ? 0 : static_cast<uint32_t>(entry.size));
    Put16(archive, static_cast<uint32_t>(entry.name.size()));
    Put16(archive, 0);
    archive += entry.name;
    archive += entry.stored;
    if (later) {
      Put32(archive, 0x08074b50);
      Put32(archive, entry.crc);
      Put32(archive, static_cast<uint32_t>(entry.stored.size()));
      Put32(archive, static_cast<uint32_t>(entry.size));
    }

    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, later ? 8 : 0);
    Put16(directory, entry.method);
    Put32(directory, entry.dos_time);
    Put32(directory, entry.crc);
    Put32(directory, static_cast<uint32_t>(entry.stored.size()));
    Put32(directory, static_cast<uint32_t>(entry.size));
    Put16(directory, static_cast<uint32_t>(entry.name.size()));
    Put16(directory, 0);  // extra field
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += entry.name;
  }
  const auto directory_offset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directory_offset);
  Put16(archive, 0);
  WriteBytes(path, archive);
}

void WriteStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<RawZipEntry> entries;
  for (const auto& [name, content] : parts) entries.push_back(StoredEntry(name, content));
  WriteRawZip(path, entries);
}

void WriteDeflatedZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<RawZipEntry> entries;
  for (const auto& [name, content] : parts) entries.push_back(DeflatedEntry(name, content));
  WriteRawZip(path, entries);
}

namespace {

struct UnzipCloser {
  void operator()(void* archive) const { unzClose(archive); }
};

std::unique_ptr<void, UnzipCloser> OpenZip(const std::string& path) {
  std::unique_ptr<void, UnzipCloser> archive(unzOpen64(path.c_str()));
  if (!archive) throw std::runtime_error(path + " is not a zip archive");
  return archive;
}

}  // namespace

std::string ReadZipEntry(const std::string& path, const std::string& name) {
  auto archive = OpenZip(path);
  if (unzLocateFile(archive.get(), name.c_str(), 1) != UNZ_OK) throw std::runtime_error(path + " has no " + name);
  if (unzOpenCurrentFile(archive.get()) != UNZ_OK) throw std::runtime_error(path + ": cannot open " + name);
  std::string content;
  char buffer[1 << 16];
  for (int n; (n = unzReadCurrentFile(archive.get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0) throw std::runtime_error(path + ": cannot read " + name);
    content.append(buffer, static_cast<size_t>(n));
  }
  if (unzCloseCurrentFile(archive.get()) != UNZ_OK) throw std::runtime_error(path + ": " + name + " is damaged");
  return content;
}

std::vector<std::string> ZipEntryNames(const std::string& path) {
  auto archive = OpenZip(path);
  std::vector<std::string> names;
  for (int status = unzGoToFirstFile(archive.get()); status == UNZ_OK; status = unzGoToNextFile(archive.get())) {
    char name[1024];
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(archive.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0);
    names.emplace_back(name);
  }
  return names;
}

std::pair<int32_t, int32_t> RowCol(const std::string& coordinate) {
  int32_t col = 0;
  size_t pos = 0;
  while (pos < coordinate.size() && coordinate[pos] >= 'A' && coordinate[pos] <= 'Z') {
    col = col * 26 + (coordinate[pos++] - 'A' + 1);
  }
  int32_t row = 0;
  std::from_chars(coordinate.data() + pos, coordinate.data() + coordinate.size(), row);
  return {row, col};
}

double ParseDouble(const std::string& text) {
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    throw std::runtime_error("not a number: " + text);
  }
  return value;
}

std::vector<RawZipEntry> ReadRawZip(const std::string& path) {
  auto archive = OpenZip(path);
  std::vector<RawZipEntry> entries;
  for (int status = unzGoToFirstFile(archive.get()); status == UNZ_OK; status = unzGoToNextFile(archive.get())) {
    char name[1024];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      throw std::runtime_error(path + ": cannot read its directory");
    }
    RawZipEntry entry;
    entry.name = name;
    entry.method = static_cast<uint16_t>(info.compression_method);
    entry.crc = static_cast<uint32_t>(info.crc);
    entry.size = info.uncompressed_size;
    entry.dos_time = static_cast<uint32_t>(info.dosDate);
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(archive.get(), &method, &level, 1) != UNZ_OK) {
      throw std::runtime_error(path + ": cannot open " + entry.name);
    }
    entry.stored.resize(info.compressed_size);
    if (unzReadCurrentFile(archive.get(), entry.stored.data(), static_cast<unsigned>(entry.stored.size())) !=
        static_cast<int>(entry.stored.size())) {
      throw std::runtime_error(path + ": cannot read " + entry.name);
    }
    unzCloseCurrentFile(archive.get());
    entries.push_back(std::move(entry));
  }
  return entries;
}

void WriteSheetsPackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& sheets,
                        const std::string& workbook_extra) {
  const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string package_rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  std::string entries, rels;
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", "<Relationships xmlns=\"" + package_rel_ns + "\"><Relationship Id=\"rId1\" Type=\"" + rel_ns +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
  };
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    entries += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_ns + "/worksheet\" Target=\"worksheets/sheet" + n +
            ".xml\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                     "<worksheet xmlns=\"" + main_ns + "\"><sheetData>" + sheets[i].second + "</sheetData></worksheet>"});
  }
  parts.push_back({"xl/workbook.xml", "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + rel_ns + "\"><sheets>" +
                                          entries + "</sheets>" + workbook_extra + "</workbook>"});
  parts.push_back(
      {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + package_rel_ns + "\">" + rels + "</Relationships>"});
  WriteStoredZip(path, parts);
}

}  // namespace brondale::testing
