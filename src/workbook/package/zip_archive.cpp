#include "workbook/package/zip_archive.hpp"

#include <libdeflate.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

// minizip reads and writes through these callbacks: an archive in memory,
// read from a view or written into a growing string.
struct MemoryFile {
  std::string_view in;
  std::string* out = nullptr;
  uint64_t position = 0;
  bool failed = false;
};

voidpf OpenMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ReadMemory(voidpf, voidpf stream, void* buf, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  // minizip takes the end of the bytes for success; a read that falls short
  // is a truncated archive.
  const uint64_t left = file->position >= file->in.size() ? 0 : file->in.size() - file->position;
  if (left < size) file->failed = true;
  if (left == 0) return 0;
  const uLong n = static_cast<uLong>(std::min<uint64_t>(size, left));
  std::memcpy(buf, file->in.data() + file->position, n);
  file->position += n;
  return n;
}

uLong WriteMemory(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  std::string& out = *file->out;
  if (file->position > out.size()) out.resize(file->position);
  const size_t overlap = std::min<uint64_t>(size, out.size() - file->position);
  std::memcpy(out.data() + file->position, buf, overlap);
  out.append(static_cast<const char*>(buf) + overlap, size - overlap);
  file->position += size;
  return size;
}

ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->position; }

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  const uint64_t size = file->out != nullptr ? file->out->size() : file->in.size();
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->position;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = size;
  file->position = base + offset;
  return 0;
}

int CloseMemory(voidpf, voidpf) { return 0; }
int ErrorMemory(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->failed ? 1 : 0; }

zlib_filefunc64_def MemoryFunctions(MemoryFile& file) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenMemory;
  functions.zread_file = ReadMemory;
  functions.zwrite_file = WriteMemory;
  functions.ztell64_file = TellMemory;
  functions.zseek64_file = SeekMemory;
  functions.zclose_file = CloseMemory;
  functions.zerror_file = ErrorMemory;
  functions.opaque = &file;
  return functions;
}

struct UnzipCloser {
  void operator()(void* archive) const { unzClose(archive); }
};

std::string MiB(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

ZipReader::ZipReader(std::string_view bytes) : bytes_(bytes) {
  MemoryFile file{bytes, nullptr, 0, false};
  zlib_filefunc64_def functions = MemoryFunctions(file);
  std::unique_ptr<void, UnzipCloser> archive(unzOpen2_64("", &functions));
  if (!archive) throw ZipFault{"the package is damaged: its zip directory is missing or truncated"};
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) {
    throw ZipFault{"the package is damaged: its zip directory cannot be read"};
  }
  entries_.reserve(static_cast<size_t>(std::min<uint64_t>(global.number_entry, 1 << 16)));
  for (int status = unzGoToFirstFile(archive.get()); status != UNZ_END_OF_LIST_OF_FILE;
       status = unzGoToNextFile(archive.get())) {
    if (status != UNZ_OK) throw ZipFault{"the package is damaged: its zip directory cannot be read"};
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(archive.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      throw ZipFault{"the package is damaged: an entry of its zip directory cannot be read"};
    }
    ZipEntry entry;
    entry.name.assign(name, info.size_filename);
    // Part names go into messages and relationships: one with control
    // characters or bytes that are no UTF-8 is no part name.
    if (QuotedExcerpt(entry.name, entry.name.size()) != "\"" + entry.name + "\"") {
      throw ZipFault{"the package is damaged: its directory names a part " + QuotedExcerpt(entry.name) +
                     ", with characters no part name holds"};
    }
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    if ((info.flag & 1) != 0) throw ZipFault{"the part " + entry.name + " is encrypted"};
    entry.method = static_cast<uint16_t>(info.compression_method);
    entry.flags = static_cast<uint16_t>(info.flag);
    entry.crc = static_cast<uint32_t>(info.crc);
    entry.compressed_size = info.compressed_size;
    entry.size = info.uncompressed_size;
    entry.dos_time = static_cast<uint32_t>(info.dosDate);
    entry.external_attributes = static_cast<uint32_t>(info.external_fa);
    if (entry.compressed_size > bytes.size()) {
      throw ZipFault{"the package is damaged: its directory gives the part " + entry.name + " " +
                     std::to_string(entry.compressed_size) + " stored bytes, more than the whole file holds"};
    }
    // Opening the entry raw reads its local header, which tells where its
    // stored bytes start.
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(archive.get(), &method, &level, 1) != UNZ_OK) {
      throw ZipFault{"the package is damaged: the local header of the part " + entry.name +
                     " cannot be read where its directory entry places it"};
    }
    entry.data_offset = unzGetCurrentFileZStreamPos64(archive.get());
    unzCloseCurrentFile(archive.get());
    if (entry.data_offset > bytes.size() || entry.compressed_size > bytes.size() - entry.data_offset) {
      throw ZipFault{"the package is damaged (truncated): the part " + entry.name + " runs past the end of the file"};
    }
    entries_.push_back(std::move(entry));
  }
}

std::string ZipReader::Inflate(const ZipEntry& entry, size_t padding) {
  return InflateEntry(bytes_, entry, padding, bounds_, inflated_);
}

std::string InflateEntry(std::string_view archive, const ZipEntry& entry, size_t padding, const InflateBounds& bounds,
                         uint64_t& inflated) {
  if (entry.method != 0 && entry.method != 8) {
    throw ZipFault{"the part " + entry.name + " is compressed with method " + std::to_string(entry.method) +
                   ", which spreadsheet packages do not use"};
  }
  const uint64_t stored = std::max<uint64_t>(entry.compressed_size, 1);
  if (entry.size > bounds.part_bytes && entry.size / stored > bounds.part_ratio) {
    throw ZipFault{"the part " + entry.name + " would expand from " + MiB(entry.compressed_size) + " to " +
                   MiB(entry.size) + ", more than a workbook holds"};
  }
  if (entry.size > bounds.total_bytes - std::min(inflated, bounds.total_bytes)) {
    throw ZipFault{"the package's parts would expand to more than " + MiB(bounds.total_bytes) +
                   ", more than a workbook holds (at the part " + entry.name + ")"};
  }
  inflated += entry.size;
  const std::string_view source = archive.substr(entry.data_offset, entry.compressed_size);
  std::string content(static_cast<size_t>(entry.size) + padding, '\0');
  if (entry.method == 0) {
    if (source.size() != entry.size) {
      throw ZipFault{"the package is damaged: the part " + entry.name + " has the wrong size"};
    }
    std::memcpy(content.data(), source.data(), source.size());
  } else {
    struct Closer {
      void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    // One decompressor per thread, kept, as the compressor below: a run
    // inflates hundreds of parts.
    thread_local std::unique_ptr<libdeflate_decompressor, Closer> inflater(libdeflate_alloc_decompressor());
    if (!inflater) throw ZipFault{"not enough memory to read the part " + entry.name};
    // With no room for a longer result, a part whose content is longer or
    // shorter than its directory says fails here instead of growing.
    const libdeflate_result result = libdeflate_deflate_decompress(
        inflater.get(), source.data(), source.size(), content.data(), static_cast<size_t>(entry.size), nullptr);
    if (result != LIBDEFLATE_SUCCESS) {
      throw ZipFault{"the package is damaged: the part " + entry.name +
                     (result == LIBDEFLATE_BAD_DATA ? " cannot be inflated" : " has the wrong size")};
    }
  }
  if (libdeflate_crc32(0, content.data(), static_cast<size_t>(entry.size)) != entry.crc) {
    throw ZipFault{"the package is damaged: the part " + entry.name + " does not match its checksum"};
  }
  return content;
}

struct ZipWriter::State {
  std::string bytes;
  MemoryFile file;
  zipFile archive = nullptr;
};

ZipWriter::ZipWriter() : state_(std::make_unique<State>()) {
  state_->file.out = &state_->bytes;
  zlib_filefunc64_def functions = MemoryFunctions(state_->file);
  state_->archive = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  if (state_->archive == nullptr) throw ZipFault{"the zip archive could not be started"};
}

ZipWriter::~ZipWriter() {
  if (state_->archive != nullptr) zipClose(state_->archive, nullptr);
}

namespace {

constexpr uint16_t kUtf8Name = 0x0800;

void AddRaw(zipFile archive, const std::string& name, uint16_t method, std::string_view stored, uint64_t size,
            uint32_t crc, uint32_t dos_time, uint32_t external_attributes, uint16_t flags) {
  zip_fileinfo info{};
  info.dosDate = dos_time;
  info.external_fa = external_attributes;
  const int zip64 = size >= 0xFFFFFFFFull || stored.size() >= 0xFFFFFFFFull ? 1 : 0;
  if (zipOpenNewFileInZip4_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              method == 0 ? 0 : Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                              nullptr, 0, 20, flags & kUtf8Name, zip64) != ZIP_OK) {
    throw ZipFault{"the part " + name + " could not be added to the zip archive"};
  }
  for (size_t done = 0; done < stored.size();) {
    const auto chunk = static_cast<unsigned>(std::min<size_t>(stored.size() - done, 1u << 30));
    if (zipWriteInFileInZip(archive, stored.data() + done, chunk) != ZIP_OK) {
      throw ZipFault{"the part " + name + " could not be written into the zip archive"};
    }
    done += chunk;
  }
  if (zipCloseFileInZipRaw64(archive, size, crc) != ZIP_OK) {
    throw ZipFault{"the part " + name + " could not be closed in the zip archive"};
  }
}

}  // namespace

void ZipWriter::Reserve(size_t bytes) { state_->bytes.reserve(bytes); }

void ZipWriter::AddStored(const ZipEntry& entry, std::string_view stored) {
  AddRaw(state_->archive, entry.name, entry.method, stored, entry.size, entry.crc, entry.dos_time,
         entry.external_attributes, entry.flags);
}

void ZipWriter::AddDeflated(const std::string& name, std::string_view content, uint32_t dos_time,
                            uint32_t external_attributes, uint16_t flags) {
  const DeflatedPart part = Deflate(name, content, dos_time, external_attributes, flags);
  AddStored(part.entry, part.stored);
}

DeflatedPart Deflate(const std::string& name, std::string_view content, uint32_t dos_time,
                     uint32_t external_attributes, uint16_t flags) {
  struct Freer {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  // One compressor per thread, kept: making one costs more than a small part.
  thread_local std::unique_ptr<libdeflate_compressor, Freer> compressor(libdeflate_alloc_compressor(kDeflateLevel));
  if (!compressor) throw ZipFault{"not enough memory to compress the part " + name};
  DeflatedPart part;
  part.stored.resize(libdeflate_deflate_compress_bound(compressor.get(), content.size()));
  const size_t n = libdeflate_deflate_compress(compressor.get(), content.data(), content.size(), part.stored.data(),
                                               part.stored.size());
  if (n == 0) throw ZipFault{"the part " + name + " could not be compressed"};
  part.stored.resize(n);
  part.stored.shrink_to_fit();
  part.entry.name = name;
  part.entry.method = 8;
  part.entry.flags = flags;
  part.entry.crc = static_cast<uint32_t>(libdeflate_crc32(0, content.data(), content.size()));
  part.entry.size = content.size();
  part.entry.compressed_size = n;
  part.entry.dos_time = dos_time;
  part.entry.external_attributes = external_attributes;
  return part;
}

std::string ZipWriter::Finish() {
  const int status = zipClose(state_->archive, nullptr);
  state_->archive = nullptr;
  if (status != ZIP_OK) throw ZipFault{"the zip archive could not be completed"};
  return std::move(state_->bytes);
}

uint32_t DosTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const auto date = static_cast<uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const auto time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return (date << 16) | time;
}

}  // namespace brondale
