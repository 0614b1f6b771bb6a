// The form pane: the pane that shows a form. It owns the box tree built from a
// template, finds boxes by field id, moves values in and out of them, adds and
// removes repeated rows, shows, hides, enables and disables fields, routes
// commands to the focused box, and moves the keyboard focus between boxes by
// Tab, Return, the arrow keys and clicks, with an in-place editor on the
// focused box. Subclasses in other subsystems watch it all through
// FormActionHook.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/forms/box.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/group.h"
#include "framework/windows/editor.h"

// Actions reported to FormActionHook.
enum tFormAction : int16_t {
    kActionFocusByTab = 0,
    kActionFocusByClick = 1,
    kActionFormGotFocus = 2,
    kActionFocusByProgram = 3,
    kActionFormLostFocus = 4,
    kActionClick = 5,
    kActionDoubleClick = 6,
    kActionKey = 7,
    kActionClickEmpty = 10,
    kActionDoubleClickEmpty = 11,
    kActionTabChosen = 12,
};

// The form's mode: 1 makes its boxes not editable.
enum tFUMode : int16_t { kFormNormal = 0, kFormReadOnly = 1 };

// Well-known ids.
inline constexpr int16_t kTimeZoneFieldID = 8030;
inline constexpr int32_t kMaxFormRows = 2000;
inline constexpr int16_t kPopUpEditorViewID = 32002;

class CForm : public CEditor {
public:
    static constexpr int32_t kClassID = 83;

    CForm() = default;
    ~CForm() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // Initialisation. IForm readies the pane (a second call replaces the tree).
    int IForm(int viewId, uint16_t paneFlags, RECT* bounds, CView* parent, CCommandHandler* boss);
    int IGetForm(int viewId, uint16_t paneFlags, RECT* bounds, CView* parent, CCommandHandler* boss,
                 TQOSType resType, int16_t resId, const uint8_t* unused, int enableAdmin);
    int IByHandle(int viewId, uint16_t paneFlags, RECT* bounds, CView* parent, CCommandHandler* boss,
                  TQHandle handle, int16_t resId);
    static int GetFormInfoRec(TQOSType resType, int16_t resId, tFormInfo* info);
    static int GetFormInfoFromHandle(TQHandle handle, tFormInfo* info) { return ::GetFormInfoFromHandle(handle, info); }
    static CBox* NewByClass(int32_t classId) { return NewBoxByClass(classId); }
    void EnableAdminFields(int enable);

    int16_t GetMode() const { return fMode; }
    void SetMode(int16_t mode);
    int16_t GetResourceID() const { return fResourceID; }
    int16_t GetStreamVersion() const { return fStreamVersion; }
    CPaneBox* GetPaneBox() const { return fPaneBox; }
    CPaneBox* GetFormBox() const { return fPaneBox; }
    CBox* GetFocus() const { return fFocus; }
    CBox* GetPreviousFocus() const { return fPreviousFocus; }
    CEditor* GetEditor() const { return fEditor; }
    int16_t GetDefaultButtonID() const { return fCurrentDefault; }
    int16_t GetFormDefaultButtonID() const { return fFormDefault; }
    int IsCreated() const { return fCreated; }
    void SetDirtyFlag(int dirty) { mDirty = dirty; }
    // Whether the form was built from a template the server supplied ('QVuf'):
    // its boxes may not act on the whole program. Set by IGetForm from the
    // template's type; a caller that loads a server template by handle sets it.
    int IsServerTemplate() const { return fServerTemplate; }
    void SetServerTemplate(int server) { fServerTemplate = server != 0; }

    // Finding boxes.
    CBox* GetBoxPtr(int16_t id, int16_t subIndex = 0, int nested = 1) const;
    CGroup* GetGroupPtr(int16_t id) const;
    CBox* HitChild(TQPoint where, tHitFilter filter, void* data) const;
    int IsValidBox(const CBox* box) const;
    int GetFieldBounds(int16_t id, int16_t subIndex, RECT* out) const;
    void GetPosition(int16_t* id, int16_t* subIndex) const;

    // Values.
    int GetLong(CBox* box, int32_t* value);
    int32_t GetLong(int16_t id, int16_t subIndex = 0);
    int SetLong(CBox* box, int32_t value);
    int SetLong(int16_t id, int32_t value, int16_t subIndex = 0) { return SetLong(GetBoxPtr(id, subIndex), value); }
    int GetText(CBox* box, void* buffer, int32_t* length);
    int SetText(CBox* box, const void* bytes, int32_t length);
    int SetText(int16_t id, const void* bytes, int32_t length, int16_t subIndex = 0) {
        return SetText(GetBoxPtr(id, subIndex), bytes, length);
    }
    int GetBinary(CBox* box, void* buffer, int32_t* length);
    int SetBinary(CBox* box, const void* bytes, int32_t length);
    int GetString(CBox* box, unsigned char* out, int32_t max);
    int SetString(CBox* box, const unsigned char* text);
    void SetEnums(int16_t id, const void* bytes, int32_t length);
    int32_t GetSelections(int16_t id, int32_t* indexes, int32_t* count);

    // Changing the tree.
    CBox* InsertSubField(int16_t groupId, int32_t index, CBox* box);
    CBox* InsertSubField(int16_t groupId, int32_t index, int32_t value);
    CBox* InsertSubField(int16_t groupId, int32_t index, const void* bytes, int32_t length);
    void EnableField(int16_t id, int16_t subIndex = 0);
    void DisableField(int16_t id, int16_t subIndex = 0);
    void ShowHideAllFields(int show);
    void ShowHideField(int16_t id, int show);
    int32_t ForEachSubField(int16_t id, int32_t operation, tForEachProc callback, void* user);

    // Focus, keys and clicks.
    void SelectField(CBox* box);
    void SelectField(int16_t id, int16_t subIndex = 0) { SelectField(GetBoxPtr(id, subIndex)); }
    int SelectFirstEditable(int preferAny, CGroup* group);
    void SetTabOrder();
    void RenumberTabPositions(CGroup* group, int32_t index, CBox* box);
    void SetDefaultBtn(int16_t id, int permanent);
    int DoDefaultButton();
    void ChuckEdit();
    int FldComplete();
    int ValidateEditorIntoFocus();
    void ForceValidate(CBox* box);
    void SetDblClickCmd(long command) { fDblClickCommand = command; }
    void CallActionHook(int16_t action, CBox* box);
    TQPoint GetLastClick() const { return fLastClick; }

    // Operations the subclasses of other subsystems override.
    virtual CPaneBox* CreateFormBox();
    virtual int DelSubField(int16_t id, int16_t subIndex);
    virtual void TimeZoneChanged();
    virtual CBox* InsertSubField(int16_t groupId, int32_t index, const unsigned char* text);
    virtual int Validate(CBox* box);
    virtual int DblClick(TQPoint where, CBox* box);
    virtual void OwnerDraw(CBox* box, int flags, RECT* rect);
    virtual void FormActionHook(CBox* box, tFormActionInfo* info) {}
    virtual int DragBox(CBox* box) { return 0; }
    virtual void DeSelectAll();
    virtual void SetDocBounds(RECT* rect);
    virtual void BoxIsMissingResource(CBox* box, TQOSType type, int16_t id) {}
    virtual void FormCreated();
    virtual void ChangeFocus(CBox* box, int16_t action);
    virtual void CreateEdit();
    virtual CBox* TabNextField(CBox* box, int backward, int* wrapped, int16_t key);
    virtual void CreateEditOnFocus(int16_t action);

    // Overrides of the pane and editor.
    void SetEditable(int on) override;
    int IsDirty() override;
    void GetDocBounds(RECT* r) override;
    void Draw(RECT* r) override;
    void Click(TQPoint where) override;
    void DoKeyDown(char ch, char key) override;
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    void GotFocus() override;
    void LostFocus() override;
    void Prepare() override;
    void GetSelRect(RECT* r) override;
    int SaveToStream(CTextOutStream* stream) override;
    int RenderPage(RECT* page, int draw, long* end) override;
    void UpdateCursor(TQPoint where) override;
    void CursorLeave() override;
    void GetTimeZonePrefs(long* zone, long* dst) override;

    // The charset of the box's font; the system charset without a box.
    int GetCharset(CBox* box) const;

    // The form's own key handling (the char/key pair of a message, 16-bit).
    void HandleKey(int16_t character, int16_t key);

protected:
    // Moves the focus by Tab, Return or an arrow key.
    void MoveFocus(int backward, int16_t key, int validated);
    // Keys that are no moves: they may open an editor on the focus box.
    void CharacterPath(int16_t character, int16_t key);
    void DisposeTree();

    CEditor* fEditor = nullptr;
    int16_t fMode = kFormNormal;
    int16_t fCurrentDefault = 0;
    int16_t fFormDefault = 0;
    int fCreated = 0;
    CPaneBox* fPaneBox = nullptr;
    CBox* fFocus = nullptr;
    CBox* fPreviousFocus = nullptr;
    CBox* fUnderCursor = nullptr;
    TQPoint fLastClick{0, 0};
    int16_t fLastChar = 0;
    int16_t fLastKey = 0;
    long fDblClickCommand = 0;
    int fInDoubleClick = 0;
    int fValidating = 0;
    int16_t fStreamVersion = 0;
    int16_t fResourceID = 0;
    int fDefaultTabOrder = 1;
    bool fPaneReady = false;
    int fServerTemplate = 0;
};

// The resource type of the form templates the server supplies.
inline constexpr TQOSType kServerFormTemplateType = FourCC('Q', 'V', 'u', 'f');

CPropertyRoot* ClassRegCForm();

// The box hit by the last click, across forms (double-click detection).
extern CBox* gLastBoxHit;
