#include "foundation/core/Observer.h"

#include <algorithm>

CObserver::~CObserver() {
  for (CObserveObj* subject : m_subjects) subject->ForgetObserver(this);
}

CObserveObj::~CObserveObj() {
  for (CObserver* o : m_observers) {
    auto& subjects = o->m_subjects;
    subjects.erase(std::remove(subjects.begin(), subjects.end(), this), subjects.end());
    if (o->m_pSubject == this) o->m_pSubject = nullptr;
  }
}

void CObserveObj::Notify(DWORD flags) { NotifyObservers(flags); }

void CObserveObj::NotifyObservers(DWORD flags) {
  const std::vector<CObserver*> snapshot = m_observers;
  for (CObserver* o : snapshot)
    if (HasObserver(o)) o->OnChange(flags);
}

void CObserveObj::AddObserver(CObserver* observer) {
  if (!observer) return;
  m_observers.push_back(observer);
  observer->m_pSubject = this;
  auto& subjects = observer->m_subjects;
  if (std::find(subjects.begin(), subjects.end(), this) == subjects.end()) subjects.push_back(this);
}

bool CObserveObj::AddObserverOnce(CObserver* observer) {
  if (!observer || HasObserver(observer)) return false;
  AddObserver(observer);
  return true;
}

void CObserveObj::RemoveObserver(CObserver* observer) {
  if (!observer || !HasObserver(observer)) return;
  ForgetObserver(observer);
  auto& subjects = observer->m_subjects;
  subjects.erase(std::remove(subjects.begin(), subjects.end(), this), subjects.end());
  if (observer->m_pSubject == this) observer->m_pSubject = nullptr;
}

bool CObserveObj::HasObserver(const CObserver* observer) const {
  return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
}

void CObserveObj::ForgetObserver(CObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                    m_observers.end());
}
