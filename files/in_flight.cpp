/*
 * Keeps a grow-only, lock-free list of fixed-size slots that a signal handler can walk. Each
 * Tin_flight claims a free slot or pushes a new one at the head, copies its paths in, then marks
 * the slot live; its destructor marks it free again. settle_files_in_flight sets the stop flag,
 * then, using only write and unlink, removes each live temporary file and reports every live slot.
 */
#include "files/in_flight.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t path_capacity = 4096;  // PATH_MAX on Linux
// A free slot can be claimed by compare-exchange; a filling slot belongs to one constructor and is
// skipped by the handler; a live slot is read by the handler.
enum : int { slot_free, slot_filling, slot_live };

std::atomic<bool> stop_flag{false};

}  // namespace

// The paths are fixed arrays inside the slot, so the handler reads them without allocation.
struct Tflight_slot {
  std::atomic<int> state{slot_free};
  Tflight_kind kind = Tflight_kind::input;
  char path[path_capacity] = {};
  char target[path_capacity] = {};
  Tflight_slot* next = nullptr;
};

namespace {

std::atomic<Tflight_slot*>& slot_list() {
  static std::atomic<Tflight_slot*> head{nullptr};
  return head;
}

bool copy_text(char* to, std::string_view text) {
  if (text.size() >= path_capacity) return false;
  if (!text.empty()) std::memcpy(to, text.data(), text.size());
  to[text.size()] = '\0';
  return true;
}

// write may take fewer bytes than asked, so the loop resends the rest; it gives up when write
// returns zero or an error.
void write_text(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t put = ::write(fd, text, left);
    if (put <= 0) return;
    text += put;
    left -= static_cast<std::size_t>(put);
  }
}

}  // namespace

Tin_flight::Tin_flight(Tflight_kind kind, std::string_view path, std::string_view target) {
  if (path.size() >= path_capacity || target.size() >= path_capacity) return;
  auto& head = slot_list();
  Tflight_slot* slot = nullptr;
  // The compare-exchange from free to filling lets only one of several racing constructors take a
  // given slot.
  for (Tflight_slot* s = head.load(); s != nullptr && slot == nullptr; s = s->next) {
    int expected = slot_free;
    if (s->state.compare_exchange_strong(expected, slot_filling)) slot = s;
  }
  if (slot == nullptr) {
    slot = new (std::nothrow) Tflight_slot;
    if (slot == nullptr) return;
    slot->state = slot_filling;
    slot->next = head.load();
    // On failure compare_exchange_weak reloads slot->next with the current head, so the push
    // retries until no other push came between.
    while (!head.compare_exchange_weak(slot->next, slot)) {
    }
  }
  slot->kind = kind;
  copy_text(slot->path, path);
  copy_text(slot->target, target);
  // The slot turns live only after kind and both texts are stored, so the handler never reads a
  // half-written slot.
  slot->state = slot_live;
  slot_ = slot;
}

Tin_flight::~Tin_flight() {
  if (slot_ != nullptr) slot_->state = slot_free;
}

char* Tin_flight::path() { return slot_->path; }

bool interrupted() { return stop_flag.load(); }

void settle_files_in_flight(int fd, const char* program) {
  stop_flag = true;
  bool named = false;
  for (Tflight_slot* s = slot_list().load(); s != nullptr; s = s->next) {
    // Free and filling slots are skipped.
    if (s->state.load() != slot_live) continue;
    write_text(fd, program);
    if (s->kind == Tflight_kind::temporary) {
      ::unlink(s->path);
      write_text(fd, ": interrupted while writing ");
      write_text(fd, s->target);
    } else {
      write_text(fd, ": interrupted while processing ");
      write_text(fd, s->path);
    }
    write_text(fd, "\n");
    named = true;
  }
  if (!named) {
    write_text(fd, program);
    write_text(fd, ": interrupted\n");
  }
}
