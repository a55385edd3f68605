/*
 * Opens an NTFS volume, checks the geometry it reports and keeps it with the raw handle. record
 * fetches a file record with a 12-byte header, checks and strips that header, then repairs the
 * record; readStream reads through readRuns with the cluster size and readAt.
 */
#include "scan/ntfs/volume.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ntfs/fixup.h"

namespace fdsa::ntfs {

Expected<NtfsVolume> openNTFS(const std::string& device) {
  auto raw = platform::openVolume(device);
  if (!raw) return std::unexpected(raw.error());
  return openNTFS(std::move(*raw));
}

Expected<NtfsVolume> openNTFS(std::unique_ptr<platform::RawVolume> raw) {
  auto data = raw->ntfsData();
  if (!data) return std::unexpected(Error::wrap("not an NTFS volume", data.error()));
  // Refuses record sizes outside 512 to 65536 bytes, and zero or negative cluster sizes or table
  // lengths.
  if (data->bytesPerCluster <= 0 || data->bytesPerRecord < 512 || data->bytesPerRecord > 65536 ||
      data->mftValidLength <= 0)
    return fail("unexpected NTFS volume data");
  NtfsVolume v;
  v.h = std::move(raw);
  v.cluster = data->bytesPerCluster;
  v.recSize = data->bytesPerRecord;
  v.valid = data->mftValidLength;
  v.startLcn = data->mftStartLcn;
  return v;
}

Expected<std::vector<std::byte>> NtfsVolume::record(uint64_t n) {
  // For recSize 1024 the buffer is 1036 bytes, and a header length over 1024 fails.
  std::vector<std::byte> out(static_cast<size_t>(recSize) + 12);
  auto got = h->fileRecord(n, out);
  if (!got) return std::unexpected(got.error());
  if (*got < 12) return fail("short file record");
  // The low 48 bits of the first header word must equal those of n, else the record counts as not
  // in use.
  if ((le64(out, 0) & low48) != (n & low48)) return fail("file record " + std::to_string(n) + " not in use");
  const size_t len = le32(out, 8);
  if (len > static_cast<size_t>(recSize) || *got < len + 12) return fail("short file record");
  out.erase(out.begin(), out.begin() + 12);
  out.resize(len);
  if (!fixup(out)) return fail("damaged file record");
  return out;
}

Status NtfsVolume::readAt(MutBytes buf, int64_t offset) { return h->readFull(buf, offset); }

Status readStream(NtfsVolume& v, std::span<const MftRun> runs, int64_t offset, MutBytes buf) {
  return readRuns(runs, v.cluster, offset, buf, [&v](MutBytes piece, int64_t at) { return v.readAt(piece, at); });
}

}  // namespace fdsa::ntfs
