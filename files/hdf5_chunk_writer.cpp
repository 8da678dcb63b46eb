#include "files/hdf5_chunk_writer.h"

#include <hdf5.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <thread>

#include "files/chunk_deflate.h"
#include "files/netcdf_reading.h"

namespace {

// An HDF5 identifier closed with its own close function.
class Thdf5_id {
 public:
  Thdf5_id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Thdf5_id() {
    if (id_ >= 0) close_(id_);
  }
  Thdf5_id(const Thdf5_id&) = delete;
  Thdf5_id& operator=(const Thdf5_id&) = delete;
  Thdf5_id(Thdf5_id&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// The dataset at `path` when its chunks are chunk_rows x width (or chunk_rows for a
// one-dimensional variable) and its filters are shuffle then deflate, as the encoder assumes.
bool dataset_fits(hid_t dataset, const Tchunked_variable& v) {
  const Thdf5_id create(H5Dget_create_plist(dataset), H5Pclose);
  if (!create.ok() || H5Pget_layout(create.get()) != H5D_CHUNKED) return false;
  hsize_t chunk[2] = {};
  const int rank = H5Pget_chunk(create.get(), 2, chunk);
  if (rank < 1 || chunk[0] != v.chunk_rows || (rank == 2 ? chunk[1] : 1) != v.width) return false;
  if (H5Pget_nfilters(create.get()) != 2) return false;
  auto filter = [&](unsigned index) {
    unsigned flags = 0;
    std::size_t values = 0;  // none asked for
    return H5Pget_filter2(create.get(), index, &flags, &values, nullptr, 0, nullptr, nullptr);
  };
  return filter(0) == H5Z_FILTER_SHUFFLE && filter(1) == H5Z_FILTER_DEFLATE;
}

struct Tjob {
  std::size_t variable = 0, first = 0;
};

// An encoded chunk waiting for its turn to be written.
struct Tslot {
  std::vector<unsigned char> bytes;
  unsigned mask = 0;
  bool ready = false;
};

}  // namespace

bool write_chunked_variables(const std::string& file_path,
                             const std::vector<Tchunked_variable>& variables,
                             std::mutex& library_lock) {
  std::vector<Tjob> jobs;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    for (std::size_t first = 0; first < variables[v].rows; first += variables[v].chunk_rows)
      jobs.push_back({v, first});
  }
  // Declared in this order so that every return closes the datasets, then the file, with the
  // library lock held.
  std::unique_lock<std::mutex> library(library_lock);
  quiet_hdf5_errors();
  const Thdf5_id file(H5Fopen(file_path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose);
  std::vector<std::vector<Thdf5_id>> datasets(variables.size());  // per variable, per path
  if (!file.ok()) return false;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    for (const std::string& path : variables[v].paths) {
      datasets[v].emplace_back(H5Dopen2(file.get(), path.c_str(), H5P_DEFAULT), H5Dclose);
      if (!datasets[v].back().ok() || !dataset_fits(datasets[v].back().get(), variables[v]))
        return false;
    }
  }
  library.unlock();

  // Workers encode chunks in job order into a ring of slots; this thread writes each slot's
  // chunk as it becomes ready, so the file's chunks lie in row order and at most `ring`
  // encoded chunks wait in memory.
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size());
  const std::size_t ring = 2 * std::max<std::size_t>(workers, 1);
  std::vector<Tslot> slots(ring);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0, written = 0;
  bool failed = false;
  auto encode_all = [&] {
    try {
      Tchunk_deflater deflater;
      std::vector<unsigned char> chunk, encoded;
      for (;;) {
        std::size_t j = 0;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock,
                       [&] { return failed || next >= jobs.size() || next < written + ring; });
          if (failed || next >= jobs.size()) return;
          j = next++;
        }
        const Tchunked_variable& v = variables[jobs[j].variable];
        const std::size_t bytes = v.chunk_rows * v.width * v.element_size;
        chunk.resize(bytes);
        v.fill(jobs[j].first, std::min(v.chunk_rows, v.rows - jobs[j].first), chunk.data());
        const unsigned mask = deflater.encode(chunk.data(), bytes, v.element_size, encoded);
        const std::lock_guard<std::mutex> lock(mutex);
        Tslot& slot = slots[j % ring];
        slot.bytes.swap(encoded);
        slot.mask = mask;
        slot.ready = true;
        changed.notify_all();
      }
    } catch (const std::exception&) {  // out of memory: the file fails
      const std::lock_guard<std::mutex> lock(mutex);
      failed = true;
      changed.notify_all();
    }
  };
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < workers; ++t) threads.emplace_back(encode_all);
  std::vector<unsigned char> bytes;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Tslot& slot = slots[j % ring];
    unsigned mask = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return failed || slot.ready; });
      if (failed) break;
      bytes.swap(slot.bytes);
      mask = slot.mask;
    }
    const hsize_t offset[2] = {jobs[j].first, 0};
    bool ok = true;
    library.lock();
    for (const Thdf5_id& dataset : datasets[jobs[j].variable])
      ok = ok && H5Dwrite_chunk(dataset.get(), H5P_DEFAULT, mask, offset, bytes.size(),
                                bytes.data()) >= 0;
    library.unlock();
    const std::lock_guard<std::mutex> lock(mutex);
    slot.ready = false;
    ++written;
    failed = failed || !ok;
    changed.notify_all();
  }
  threads.clear();  // joins
  library.lock();
  return !failed && written == jobs.size();
}
