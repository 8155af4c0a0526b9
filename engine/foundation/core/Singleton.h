#pragma once
// One instance per type. Constructing a second instance shows "SingleTon Err"
// and then replaces the stored instance; destruction clears it.

#include "platform/MessageBox.h"

template <class T>
class Singleton {
 public:
  Singleton() {
    if (s_instance) MessageBoxA(nullptr, "SingleTon Err", "Err", MB_OK);
    s_instance = this;
  }
  ~Singleton() { s_instance = nullptr; }
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  static T& getSingleton() { return *getSingletonPtr(); }
  // Null before the instance exists.
  static T* getSingletonPtr() { return static_cast<T*>(s_instance); }

 private:
  // The base pointer is stored so that no cast happens before the derived
  // object is complete.
  static inline Singleton* s_instance = nullptr;
};
