// A form's life: its handle during OnCreate, OnDestroy before its components go.
#include <gtest/gtest.h>

#include <cstdint>

#include "forms/Forms.h"
#include "forms/QtAccess.h"

namespace {

TEST(Form, HaveTheirHandleDuringOnCreateAndRunOnDestroyBeforeTheirComponentsGo) {
    class Probe : public TForm {
    public:
        explicit Probe(TComponent* owner) : TForm(owner) {}
        std::uintptr_t handleInCreate = 0;
        TLabel* label = nullptr;
        bool labelAliveInDestroy = false;

    protected:
        void CreateComponents() override {
            ClientWidth = 50;
            ClientHeight = 50;
            // Owned by the form, hence the single component the OnDestroy handlers look for.
            label = new TLabel(this);
            OnCreate = [this](TObject*) { handleInCreate = Handle(); };
            OnDestroy = [this](TObject*) {
                labelAliveInDestroy = Components().size() == 1 && label->Caption().empty();
            };
        }
    };
    TApplication app;
    Probe* form = nullptr;
    app.CreateForm(form);
    // The field starts at 0, so this fails both when OnCreate never ran and when Handle() gave
    // nothing inside it.
    EXPECT_NE(form->handleInCreate, 0u);
    EXPECT_FALSE(forms::FormWidget(*form)->isVisible());  // built hidden
    bool alive = false;
    // Replaces the handler set in CreateComponents. The answer goes to a local, which can still be
    // read after Free, and starts false so a handler that never runs fails too.
    form->OnDestroy = [&](TObject*) { alive = form->label != nullptr && form->Components().size() == 1; };
    TForm::Free(form);
    EXPECT_TRUE(alive);
}

}  // namespace
