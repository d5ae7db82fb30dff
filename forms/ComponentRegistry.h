// The classes a window description may list as non-visual components, by class name.
// TDataSource and TTable are known from the start; tests may register their own.
// Each entry creates a component with an owner and wraps a pointer to it in a QVariant
// of the exact pointer type a published field (a Q_PROPERTY) of that class has.
#pragma once
#include <QMetaType>
#include <QVariant>
#include <string>

#include "data/Component.h"

namespace forms {

struct ComponentClass {
  data::TComponent* (*create)(data::TComponent* owner);
  QMetaType pointerType;                   // e.g. QMetaType::fromType<data::TTable*>()
  QVariant (*toVariant)(data::TComponent*);  // nullptr when the component is not of the class
};

void RegisterComponentClass(const std::string& className, const ComponentClass& entry);
const ComponentClass* FindComponentClass(const std::string& className);  // nullptr if unknown
// The class whose pointer type is `pointerType` (a published field's type), or nullptr.
const ComponentClass* FindComponentClass(QMetaType pointerType);

template <class T>
ComponentClass ComponentClassOf() {
  return {[](data::TComponent* owner) -> data::TComponent* { return new T(owner); },
          QMetaType::fromType<T*>(), [](data::TComponent* c) {
            T* typed = dynamic_cast<T*>(c);
            return typed != nullptr ? QVariant::fromValue(typed) : QVariant();
          }};
}

template <class T>
void RegisterComponentClass(const std::string& className) {
  RegisterComponentClass(className, ComponentClassOf<T>());
}

}  // namespace forms
