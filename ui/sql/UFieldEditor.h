// The cell editors of the result grid: a data link to one field of the grid's model, and the
// editors that show that field in an edit form with one or more views.
#pragma once

#include <memory>
#include <string>

class QWidget;
class TCommonFieldEditForm;
class TDBViewFormSelector;
class TSqlResultModel;

/// One field (by name) of a result model at a current row. The link is read-only when its owner
/// says so; the result grid's rows are never changed through it.
class TFieldDataLink {
public:
    void SetDataSource(TSqlResultModel* Source);
    TSqlResultModel* GetDataSource() const { return FSource; }
    void SetDataField(const std::string& Name) { FFieldName = Name; }
    const std::string& GetDataField() const { return FFieldName; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool GetReadOnly() const { return FReadOnly; }

    /// The current row (0-based); kept within the model's rows.
    void SetRow(int Row);
    int GetRow() const { return FRow; }
    /// The 1-based number of the current row; 0 without rows.
    int RecNo() const;
    /// At the first row, or without rows.
    bool Bof() const;
    /// At the last row and the model has no more rows to read.
    bool Eof() const;
    /// To the previous row; false at the first.
    bool Prior();
    /// To the next row, reading the model's next page when needed; false at the last.
    bool Next();

    /// The column of the field in the model; -1 when there is none (or no model).
    int FieldColumn() const;
    bool HasField() const { return FieldColumn() >= 0; }
    bool IsNull() const;
    /// The value (bytes of binary fields); empty for NULL or without a field.
    std::string Value() const;
    // --- Editing ---
    /// Starts editing the current row's field; nothing for a read-only link.
    void Edit();
    /// Whether an edit is in progress (started and neither posted nor cancelled).
    bool Editing() const { return FEditing; }
    /// The value the edit would write (the view gives it).
    void SetEditValue(const std::string& Value) { FEditValue = Value; }
    /// Writes the edit into the model (which saves it); ends the edit.
    void Post();
    /// Drops the edit.
    void Cancel() { FEditing = false; }

private:
    TSqlResultModel* FSource = nullptr;
    std::string FFieldName;
    bool FReadOnly = true;
    int FRow = 0;
    bool FEditing = false;
    std::string FEditValue;
};

/// Binds a data source and a field name and shows the field in its edit form.
class TFieldEditor {
public:
    /// Parent of the edit form (not owned; may be null).
    explicit TFieldEditor(QWidget* Owner = nullptr);
    virtual ~TFieldEditor();
    TFieldEditor(const TFieldEditor&) = delete;
    TFieldEditor& operator=(const TFieldEditor&) = delete;

    void SetDataField(const std::string& Name) { FDataLink->SetDataField(Name); }
    std::string GetDataField() const { return FDataLink->GetDataField(); }
    /// The model (not owned; null clears it).
    void SetDataSource(TSqlResultModel* Source) { FDataLink->SetDataSource(Source); }
    TSqlResultModel* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetReadOnly(bool Value) { FDataLink->SetReadOnly(Value); }
    bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
    /// The row shown first.
    void SetRow(int Row) { FDataLink->SetRow(Row); }
    /// The row shown last (after Prior and Next in the form).
    int GetRow() const { return FDataLink->GetRow(); }

    /// Shows the edit form modally at the current row; false (and nothing shown) without a data
    /// source or field.
    bool Execute();

    TCommonFieldEditForm& GetEditForm() const { return *FEditForm; }
    TDBViewFormSelector& GetViewFormSelector() const { return *FSelector; }

protected:
    /// Makes the form and the selector, then the views; called by the constructors of the kinds.
    void Build();
    virtual std::unique_ptr<TCommonFieldEditForm> CreateEditForm();
    virtual std::unique_ptr<TDBViewFormSelector> CreateViewFormSelector() = 0;

private:
    QWidget* FOwner;
    std::unique_ptr<TFieldDataLink> FDataLink;
    std::unique_ptr<TDBViewFormSelector> FSelector;
    std::unique_ptr<TCommonFieldEditForm> FEditForm;
};

/// Text fields and long texts: the text view.
class TStringEditor : public TFieldEditor {
public:
    explicit TStringEditor(QWidget* Owner = nullptr);

protected:
    std::unique_ptr<TDBViewFormSelector> CreateViewFormSelector() override;
};

/// Date and time fields: the date view.
class TDateEditor : public TFieldEditor {
public:
    explicit TDateEditor(QWidget* Owner = nullptr);

protected:
    std::unique_ptr<TDBViewFormSelector> CreateViewFormSelector() override;
};

/// Binary large objects: hexadecimal, picture and text views, as tabs.
class TBlobEditor : public TFieldEditor {
public:
    explicit TBlobEditor(QWidget* Owner = nullptr);

protected:
    std::unique_ptr<TDBViewFormSelector> CreateViewFormSelector() override;
};
