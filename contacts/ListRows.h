#pragma once
#include "contacts/Contact.h"
#include "store/DbQuery.h"

// A contact from a query that reads the list's fields, as ContactBook's list gives it:
// texts as the list shows them, numbers and dates as values. `first` is the position of
// the list's first field in the query (1 when the row's identity comes before it).
inline Contact contactFromListRow(const DbQuery &query, int position, int first = 0)
{
    Contact contact;
    for (const ContactFieldInfo &f : ContactFields::all()) {
        const int field = first + (f.field == ContactField::Category ? ContactFields::CategoryId : f.listPosition);
        contact.set(f.field, f.type == FieldType::Text ? QVariant(query.textAt(position, field))
                                                       : query.valueAt(position, field));
        contact.setExact(f.field, query.isExactTextAt(position, field));
    }
    contact.setCategoryName(query.textAt(position, first + ContactFields::CategoryName));
    return contact;
}
