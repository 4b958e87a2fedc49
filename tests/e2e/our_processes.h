// The processes of our programs (Kelmoria, Kelmoriadata, Kelmpdftools) that one journey
// started, directly or through each other. They are told apart from other journeys' by the
// settings file their environment names, which is private to the journey. This process
// adopts the orphans among them (a child subreaper), so an updater that outlives the main
// program is still reaped here, its exit status kept.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {

class OurProcesses {
 public:
  struct Seen {
    pid_t pid = 0;
    std::string name;
  };

  // `marker` is an environment entry ("NAME=value") only this journey's programs carry.
  explicit OurProcesses(std::string marker);

  // Our programs alive now (not yet ended).
  std::vector<Seen> Alive() const;
  bool AnyAlive(const std::string& name) const;
  // Reaps adopted children that ended, other than `keep` (those the journey waits on
  // itself); remembers each one's name and status.
  void ReapAdopted(const std::vector<pid_t>& keep);
  // Wait statuses of the adopted programs reaped so far, by name.
  const std::multimap<std::string, int>& Reaped() const { return reaped_; }

  static bool IsOurProgram(const std::string& name);

 private:
  std::string marker_;
  std::multimap<std::string, int> reaped_;
};

}  // namespace e2e
