#pragma once
// Change notification: an observable hands a change word to each registered
// observer, in registration order.
//
// Ownership: observers are not owned. An observer that is destroyed leaves
// every list it is on, and an observable that is destroyed forgets its
// observers, so neither side is left with a dangling pointer. Notify walks a
// snapshot of the list and skips observers that left it meanwhile, so an
// observer may register, unregister or notify from inside OnChange.

#include <vector>

#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class CObserveObj;

class CObserver {
 public:
  CObserver() = default;
  CObserver(const CObserver&) = delete;
  CObserver& operator=(const CObserver&) = delete;
  virtual ~CObserver();
  virtual void OnChange(DWORD flags) = 0;

  // The object this observer was last appended to (null before).
  CObserveObj* GetSubject() const { return m_pSubject; }

 private:
  friend class CObserveObj;
  CObserveObj* m_pSubject = nullptr;
  std::vector<CObserveObj*> m_subjects;  // every list this observer is on
};

class CObserveObj : public Refobj {
 public:
  CObserveObj() = default;
  CObserveObj(const CObserveObj&) = delete;
  CObserveObj& operator=(const CObserveObj&) = delete;
  ~CObserveObj() override;

  // Calls OnChange of every observer in list order (an observer listed twice
  // is called twice).
  virtual void Notify(DWORD flags);

  // Appends the observer and makes this its subject.
  void AddObserver(CObserver* observer);
  // Appends unless already listed; true when appended.
  bool AddObserverOnce(CObserver* observer);
  // Removes every entry of the observer.
  void RemoveObserver(CObserver* observer);
  bool HasObserver(const CObserver* observer) const;
  const std::vector<CObserver*>& GetObservers() const { return m_observers; }

 protected:
  void NotifyObservers(DWORD flags);

 private:
  friend class CObserver;
  void ForgetObserver(CObserver* observer);

  std::vector<CObserver*> m_observers;
};
