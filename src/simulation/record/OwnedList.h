#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

// Links of a member of an OwnedList. Copying a member never copies its place in a list: a copy
// starts unlinked, so destroying it cannot disturb the list the original belongs to.
template <class T>
struct Linked {
  T* previous = nullptr;  ///< neighbour towards the front of the list, or null
  T* next = nullptr;      ///< neighbour towards the back of the list, or null

  Linked() = default;
  Linked(const Linked&) noexcept {}
  Linked& operator=(const Linked&) noexcept { return *this; }
  ~Linked() = default;
};

// An ordered list that owns its members and keeps them in the members' own previous/next links,
// so a member can be unlinked from the middle without a search. The list frees every member
// it still holds when it is cleared or destroyed.
template <class T>
class OwnedList {
 public:
  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  OwnedList(OwnedList&& other) noexcept { Swap(other); }
  OwnedList& operator=(OwnedList&& other) noexcept {
    if (this != &other) {
      clear();
      Swap(other);
    }
    return *this;
  }
  ~OwnedList() { clear(); }

  /// Appends a member; returns it. A null pointer is ignored and yields null.
  T* push_back(std::unique_ptr<T> member) {
    if (!member) return nullptr;
    T* raw = member.release();
    raw->previous = tail_;
    raw->next = nullptr;
    if (tail_)
      tail_->next = raw;
    else
      head_ = raw;
    tail_ = raw;
    ++size_;
    return raw;
  }

  /// Puts a member at the front; returns it. A null pointer is ignored and yields null.
  T* push_front(std::unique_ptr<T> member) {
    if (!member) return nullptr;
    if (!head_) return push_back(std::move(member));
    T* raw = member.release();
    raw->previous = nullptr;
    raw->next = head_;
    head_->previous = raw;
    head_ = raw;
    ++size_;
    return raw;
  }

  /// Inserts a member right after `after`, a member of this list; returns it.
  T* insert_after(T* after, std::unique_ptr<T> member) {
    if (!member) return nullptr;
    if (after == tail_) return push_back(std::move(member));
    T* raw = member.release();
    raw->previous = after;
    raw->next = after->next;
    after->next->previous = raw;
    after->next = raw;
    ++size_;
    return raw;
  }

  /// Unlinks a member of this list and hands its ownership back to the caller.
  std::unique_ptr<T> remove(T* member) {
    if (member->previous)
      member->previous->next = member->next;
    else
      head_ = member->next;
    if (member->next)
      member->next->previous = member->previous;
    else
      tail_ = member->previous;
    member->previous = member->next = nullptr;
    --size_;
    return std::unique_ptr<T>(member);
  }

  /// Frees every member.
  void clear() noexcept {
    T* member = head_;
    while (member) {
      T* following = member->next;
      delete member;
      member = following;
    }
    head_ = tail_ = nullptr;
    size_ = 0;
  }

  T* front() const noexcept { return head_; }
  T* back() const noexcept { return tail_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  template <class U>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<U>;
    using difference_type = std::ptrdiff_t;
    using pointer = U*;
    using reference = U&;

    Iterator() = default;
    explicit Iterator(U* member) : member_(member) {}
    reference operator*() const { return *member_; }
    pointer operator->() const { return member_; }
    Iterator& operator++() {
      member_ = member_->next;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      member_ = member_->next;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    U* member_ = nullptr;
  };

  Iterator<T> begin() noexcept { return Iterator<T>(head_); }
  Iterator<T> end() noexcept { return Iterator<T>(); }
  Iterator<const T> begin() const noexcept { return Iterator<const T>(head_); }
  Iterator<const T> end() const noexcept { return Iterator<const T>(); }

 private:
  void Swap(OwnedList& other) noexcept {
    std::swap(head_, other.head_);
    std::swap(tail_, other.tail_);
    std::swap(size_, other.size_);
  }

  T* head_ = nullptr;
  T* tail_ = nullptr;
  std::size_t size_ = 0;
};
