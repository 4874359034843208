-- The demo's sample database: customers, their orders and the orders' items.
CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  city TEXT NOT NULL,
  country TEXT NOT NULL,
  email TEXT
);
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  order_no TEXT NOT NULL,
  order_date TEXT NOT NULL,
  status TEXT NOT NULL
);
CREATE INDEX orders_by_customer ON orders(customer_id);
CREATE TABLE items (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  product TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  unit_price REAL NOT NULL
);
CREATE INDEX items_by_order ON items(order_id);
INSERT INTO customers (id, name, city, country, email) VALUES
  (1, 'Alder & Finch Books', 'Bristol', 'United Kingdom', 'orders@alderfinch.example'),
  (2, 'Bergström Verktyg AB', 'Uppsala', 'Sweden', 'inkop@bergstrom.example'),
  (3, 'Café Lumière', 'Lyon', 'France', 'contact@cafelumiere.example'),
  (4, 'Delgado Hermanos', 'Valencia', 'Spain', 'compras@delgado.example'),
  (5, 'Eastgate Dental Clinic', 'Leeds', 'United Kingdom', 'admin@eastgatedental.example'),
  (6, 'Fischer Feinmechanik', 'Stuttgart', 'Germany', 'einkauf@fischer-fm.example'),
  (7, 'Greenleaf Grocers', 'Cork', 'Ireland', NULL),
  (8, 'Halvorsen Marine', 'Bergen', 'Norway', 'post@halvorsen.example'),
  (9, 'Istituto Rinaldi', 'Bologna', 'Italy', 'segreteria@rinaldi.example'),
  (10, 'Jansen Bouw', 'Utrecht', 'Netherlands', 'info@jansenbouw.example'),
  (11, 'Kowalski Print Studio', 'Kraków', 'Poland', 'biuro@kowalskiprint.example'),
  (12, 'Lindqvist Design', 'Turku', 'Finland', 'hello@lindqvist.example');
INSERT INTO orders (id, customer_id, order_no, order_date, status) VALUES
  (101, 1, 'SO-1001', '2026-01-08', 'shipped'),
  (102, 1, 'SO-1014', '2026-02-19', 'shipped'),
  (103, 1, 'SO-1032', '2026-04-02', 'open'),
  (104, 2, 'SO-1003', '2026-01-12', 'shipped'),
  (105, 2, 'SO-1021', '2026-03-05', 'invoiced'),
  (106, 3, 'SO-1007', '2026-01-21', 'shipped'),
  (107, 4, 'SO-1009', '2026-01-27', 'cancelled'),
  (108, 4, 'SO-1018', '2026-02-28', 'shipped'),
  (109, 4, 'SO-1029', '2026-03-24', 'open'),
  (110, 4, 'SO-1035', '2026-04-11', 'open'),
  (111, 6, 'SO-1011', '2026-02-03', 'shipped'),
  (112, 6, 'SO-1024', '2026-03-12', 'invoiced'),
  (113, 8, 'SO-1016', '2026-02-24', 'shipped'),
  (114, 9, 'SO-1005', '2026-01-15', 'shipped'),
  (115, 9, 'SO-1026', '2026-03-17', 'shipped'),
  (116, 9, 'SO-1038', '2026-04-20', 'open'),
  (117, 10, 'SO-1019', '2026-03-01', 'invoiced'),
  (118, 12, 'SO-1012', '2026-02-07', 'shipped'),
  (119, 12, 'SO-1030', '2026-03-27', 'open');
INSERT INTO items (order_id, product, quantity, unit_price) VALUES
  (101, 'Archival paper A4, 500 sheets', 4, 18.50),
  (101, 'Bookbinding thread, linen', 10, 3.20),
  (102, 'Archival paper A4, 500 sheets', 6, 18.50),
  (103, 'Display stand, oak', 2, 145.00),
  (103, 'Price labels, roll of 1000', 3, 7.90),
  (103, 'Book tape, 50 m', 5, 4.75),
  (104, 'Torque wrench 20-100 Nm', 2, 89.00),
  (104, 'Socket set, 1/2 inch', 3, 64.50),
  (105, 'Hex key set', 12, 11.25),
  (106, 'Espresso cups, set of 6', 8, 22.00),
  (106, 'Milk jug, 600 ml', 4, 14.40),
  (106, 'Tamper, 58 mm', 2, 31.00),
  (107, 'Ceramic tiles, 30x30, box', 40, 26.00),
  (108, 'Ceramic tiles, 30x30, box', 25, 26.00),
  (108, 'Tile adhesive, 25 kg', 10, 17.80),
  (109, 'Grout, grey, 5 kg', 12, 9.60),
  (110, 'Tile spacers, 3 mm, bag', 20, 2.10),
  (110, 'Notched trowel', 6, 8.90),
  (111, 'Digital caliper 150 mm', 5, 42.00),
  (111, 'Micrometer 0-25 mm', 3, 58.00),
  (112, 'Surface plate, granite', 1, 310.00),
  (113, 'Mooring line, 16 mm, 50 m', 4, 96.00),
  (113, 'Fender, cylindrical', 8, 27.50),
  (113, 'Shackle, stainless, 10 mm', 20, 5.40),
  (114, 'Lab notebook, hardcover', 30, 6.80),
  (115, 'Pipette tips, box of 1000', 10, 12.90),
  (115, 'Nitrile gloves, M, box', 15, 8.20),
  (116, 'Centrifuge tubes, 50 ml, bag', 6, 19.00),
  (117, 'Safety helmet, white', 12, 14.90),
  (117, 'Hi-vis vest, L', 12, 6.50),
  (118, 'Sketchbook A3', 10, 9.90),
  (118, 'Fineliner set, 12 colours', 6, 15.40),
  (119, 'Cutting mat A2', 3, 24.00);
