// A set of page files, NAME1.svg, NAME2.svg, ..., replaced as a whole. Every new page is
// written aside first; only then are they renamed into place and the old set's other pages
// removed. A record beside the set names the files the set wrote, so that only those are ever
// removed, and, written before the renames, lets the next writer finish a switch that a killed
// one left half done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::pdf {

// One recorded file: the set's page `Page`, known by what stat tells of it (a rename keeps it).
struct RecordedPage {
    int Page = 0;
    uint64_t Device = 0, Inode = 0, Size = 0;
    int64_t Seconds = 0, Nanoseconds = 0; // last change of its bytes
    bool operator==(const RecordedPage&) const = default;
};

class PageSet {
  public:
    // The set PageFileName(name, page, extension). Its other files lie in the same folder and
    // begin "." + stem + extension + ".korvel-" (stem: name's file name without the extension):
    // the record ".song.svg.korvel-set", a new page while it is written ".song.svg.korvel-new.3".
    PageSet(const std::string& name, const std::string& extension);
    // Until the record of a new set is written, what was written aside goes.
    ~PageSet();
    PageSet(const PageSet&) = delete;
    PageSet& operator=(const PageSet&) = delete;

    std::string File(int page) const;
    std::string Aside(int page) const; // where the new file of page is written first

    // Takes the set for this writer (refused while another one writes it), finishes the switch
    // a killed writer left, and removes what a killed writer left aside. Why not, or "".
    std::string Open();

    // Once Aside(page) holds each new page whole, and no page twice: the record of the new set,
    // synced, then the renames, then the removal of each recorded old page not among `pages`
    // when `whole` (the song's every page; a choice of pages keeps the others). A failure's
    // message names the file, and after the record also the pages placed; else "".
    std::string Place(const std::vector<int>& pages, bool whole);

  private:
    std::string Folder() const { return dir_.empty() ? "." : dir_; } // to open
    std::string TakeLock();
    std::string WriteRecord(const std::vector<RecordedPage>& pages,
                            const std::vector<RecordedPage>& gone);
    void FinishSwitch();
    void RemoveLeftovers() const;
    bool IsLeftover(const std::string& entry) const;

    std::string base_; // name without the extension: File(page) is base_ + page + extension_
    std::string dir_;  // its folder as name gives it, up to the last '/'; empty for none
    std::string lead_; // "." + stem + extension + ".korvel-": every helper file begins so
    std::string extension_, record_;
    int lock_ = -1;        // the record, locked while this writer has the set
    bool made_ = false;    // the record was made empty by Open, to remove unless written
    bool placing_ = false; // the new record is written: what is aside stays for the next writer
    std::vector<RecordedPage> old_; // the recorded pages that are at their place, from Open
};

} // namespace korvel::pdf
