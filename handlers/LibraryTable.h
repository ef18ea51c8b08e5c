// File: LibraryTable.h
// One record per library id, found without a lock. The deployment hands out
// library ids from 1 upwards and never reuses one, so ids below kDense are
// kept in a two-level array whose blocks and records are made on first use
// and installed with one compare-and-swap (outside any lock; a thread that
// loses the race deletes its own). Other ids (0, negative or very large ones,
// which only odd callers use) are kept in a map under a lock, whose nodes are
// also made outside the lock. Records live as long as the table.
#ifndef TESK_HANDLERS_LIBRARYTABLE_H
#define TESK_HANDLERS_LIBRARYTABLE_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace tesk {

template <class R>
class LibraryTable {
 public:
  LibraryTable() = default;
  LibraryTable(const LibraryTable&) = delete;
  LibraryTable& operator=(const LibraryTable&) = delete;
  ~LibraryTable() {
    for (std::atomic<Block*>& rBlock : m_Blocks) {
      Block* pBlock = rBlock.load(std::memory_order_acquire);
      if (pBlock == nullptr) continue;
      for (std::atomic<R*>& rRecord : pBlock->records) delete rRecord.load(std::memory_order_acquire);
      delete pBlock;
    }
  }

  // The id's record, made when it is missing.
  R& get(int iId) {
    if (!dense(iId)) return getSparse(iId);
    std::atomic<R*>& rSlot = slotOf(iId);
    R* pRecord = rSlot.load(std::memory_order_acquire);
    if (pRecord != nullptr) return *pRecord;
    R* pMade = new R();
    if (rSlot.compare_exchange_strong(pRecord, pMade, std::memory_order_acq_rel, std::memory_order_acquire))
      return *pMade;
    delete pMade;  // another thread installed one first
    return *pRecord;
  }

  // Calls f(id, record) for every record made so far. The sparse records are
  // visited under their lock: f must not call back into the table.
  template <class F>
  void forEach(F f) {
    for (unsigned iBlock = 0; iBlock < kBlocks; ++iBlock) {
      Block* pBlock = m_Blocks[iBlock].load(std::memory_order_acquire);
      if (pBlock == nullptr) continue;
      for (unsigned i = 0; i < kBlock; ++i) {
        if (R* pRecord = pBlock->records[i].load(std::memory_order_acquire))
          f(static_cast<int>(iBlock * kBlock + i), *pRecord);
      }
    }
    std::lock_guard<std::mutex> lock(m_SparseLock);
    for (auto& rEntry : m_Sparse) f(rEntry.first, *rEntry.second);
  }

 private:
  static constexpr unsigned kBlock = 256;
  static constexpr unsigned kBlocks = 256;
  static constexpr int kDense = static_cast<int>(kBlock * kBlocks);
  struct Block {
    std::atomic<R*> records[kBlock] = {};
  };

  static bool dense(int iId) { return iId > 0 && iId < kDense; }

  std::atomic<R*>& slotOf(int iId) {
    std::atomic<Block*>& rBlock = m_Blocks[static_cast<unsigned>(iId) / kBlock];
    Block* pBlock = rBlock.load(std::memory_order_acquire);
    if (pBlock == nullptr) {
      Block* pMade = new Block();
      if (rBlock.compare_exchange_strong(pBlock, pMade, std::memory_order_acq_rel, std::memory_order_acquire)) {
        pBlock = pMade;
      } else {
        delete pMade;
      }
    }
    return pBlock->records[static_cast<unsigned>(iId) % kBlock];
  }

  R& getSparse(int iId) {
    {
      std::lock_guard<std::mutex> lock(m_SparseLock);
      auto it = m_Sparse.find(iId);
      if (it != m_Sparse.end()) return *it->second;
    }
    std::map<int, std::unique_ptr<R>> made;  // record and node made outside the lock
    made.emplace(iId, std::unique_ptr<R>(new R()));
    std::lock_guard<std::mutex> lock(m_SparseLock);
    m_Sparse.merge(made);  // moves the node unless another thread made one first
    return *m_Sparse.find(iId)->second;
  }

  std::atomic<Block*> m_Blocks[kBlocks] = {};
  std::mutex m_SparseLock;
  std::map<int, std::unique_ptr<R>> m_Sparse;  // under m_SparseLock
};

}  // namespace tesk

#endif
