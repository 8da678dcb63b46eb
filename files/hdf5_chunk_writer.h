// Chunked NetCDF-4 variables filled past the HDF5 filter pipeline: each chunk is encoded
// (shuffle + deflate, files/chunk_deflate.h) on worker threads and written whole with
// H5Dwrite_chunk, in file order, by the calling thread. The netCDF library defines the
// variables and keeps the file open; HDF5 shares that open file with the handle opened here,
// so netCDF goes on writing the rest of the file afterwards.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One variable of `rows` rows of `width` elements of `element_size` bytes, chunked by
// `chunk_rows` rows and the whole width. fill(first, count, chunk) puts rows [first,
// first + count) into `chunk` (chunk_rows * width elements); it may be called on any thread,
// and must set the rows past `count` of the last chunk too (to the fill value). Variables of
// the same values in several places (two groups) are encoded once and written to each.
struct Tchunked_variable {
  std::vector<std::string> paths;  // of the datasets in the file, "/group/name"
  std::size_t rows = 0, width = 1, element_size = sizeof(double), chunk_rows = 1;
  std::function<void(std::size_t first, std::size_t count, void* chunk)> fill;
};

// Writes every chunk of `variables` into the HDF5 file `file_path`, which the caller's netCDF
// handle holds open with the variables defined and the definitions ended (nc_enddef). Each
// dataset must have chunks of chunk_rows x width and the filters shuffle then deflate. HDF5 is
// called with `library_lock` held only. False when a dataset is not like that or a write fails.
bool write_chunked_variables(const std::string& file_path,
                             const std::vector<Tchunked_variable>& variables,
                             std::mutex& library_lock);
