#include "scan/ntfs/volume.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scan/ntfs/fixup.h"

namespace fdsa::ntfs {

Expected<NtfsVolume> openNTFS(const std::string& device) {
  auto raw = platform::openVolume(device);
  if (!raw) return std::unexpected(raw.error());
  return openNTFS(std::move(*raw));
}

Expected<NtfsVolume> openNTFS(std::unique_ptr<platform::RawVolume> raw) {
  auto data = raw->ntfsData();
  if (!data) return std::unexpected(Error::wrap("not an NTFS volume", data.error()));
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
  std::vector<std::byte> out(static_cast<size_t>(recSize) + 12);
  auto got = h->fileRecord(n, out);
  if (!got) return std::unexpected(got.error());
  if (*got < 12) return fail("short file record");
  if ((le64(out, 0) & low48) != (n & low48)) return fail("file record " + std::to_string(n) + " not in use");
  const size_t len = le32(out, 8);
  if (len > static_cast<size_t>(recSize) || *got < len + 12) return fail("short file record");
  out.erase(out.begin(), out.begin() + 12);
  out.resize(len);
  if (!fixup(out)) return fail("damaged file record");
  return out;
}

Status NtfsVolume::readAt(MutBytes buf, int64_t offset) { return h->readFull(buf, offset); }

Status readRuns(std::span<const MftRun> runs, int64_t clusterBytes, int64_t offset, MutBytes buf,
                FnRef<Status(MutBytes, int64_t)> readAt) {
  // 128-bit positions: run fields come from the disk and may be anything.
  __extension__ typedef __int128 Wide;
  if (clusterBytes <= 0) return fail("read past the MFT map");
  const Wide cluster = clusterBytes;
  Wide pos = offset;
  size_t done = 0;
  while (done < buf.size()) {
    const Wide vc = pos / cluster;
    auto it = std::upper_bound(runs.begin(), runs.end(), vc, [](Wide c, const MftRun& r) { return c < r.vcn; });
    if (it == runs.begin()) return fail("read past the MFT map");
    const MftRun& r = *(it - 1);
    const Wide runEnd = (Wide{r.vcn} + r.n) * cluster;
    if (r.n <= 0 || pos >= runEnd) return fail("read past the MFT map");
    const size_t piece = static_cast<size_t>(std::min<Wide>(runEnd - pos, static_cast<Wide>(buf.size() - done)));
    MutBytes part = buf.subspan(done, piece);
    if (r.lcn == -1) {
      std::memset(part.data(), 0, piece);
    } else {
      const Wide at = Wide{r.lcn} * cluster + (pos - Wide{r.vcn} * cluster);
      if (at < 0 || at > INT64_MAX - static_cast<Wide>(piece)) return fail("unexpected end of volume");
      if (Status st = readAt(part, static_cast<int64_t>(at)); !st) return st;
    }
    pos += piece;
    done += piece;
  }
  return {};
}

Status readStream(NtfsVolume& v, std::span<const MftRun> runs, int64_t offset, MutBytes buf) {
  return readRuns(runs, v.cluster, offset, buf, [&v](MutBytes piece, int64_t at) { return v.readAt(piece, at); });
}

}  // namespace fdsa::ntfs
