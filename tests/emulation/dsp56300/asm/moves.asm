; Moves, addressing modes and parallel moves.
	org	x:$10
tab	dc	$000001,$000002,$000003,$000004
	org	y:$20
ytab	dc	$000010,$000020,$000030,$000040
	org	p:$40
start	move	#tab,r0
; the modifiers are set back to linear through a register: the assembler
; would cut an immediate for them to 16 bits ($00FFFF, modulo 65536)
	move	#$ffffff,n7
	move	#ytab,r4
	move	#$100,r1
; modulo 4 buffer: r0 wraps back to the table start
	movec	#3,m0
	move	x:(r0)+,a
	move	x:(r0)+,a
	move	x:(r0)+,a
	move	x:(r0)+,a
	move	r0,x:(r1)+
	movec	n7,m0
; parallel XY move with a multiply
	clr	a
	move	x:(r0)+,x0	y:(r4)+,y0
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	move	a0,x:(r1)+
	move	a1,x:(r1)+
; move reads the accumulator as it was before the data ALU part
	move	#$000100,a
	asl	a	a,x:(r1)+
	move	a1,x:(r1)+
; (Rn+Nn) and post-decrement
	move	#tab,r2
	move	#2,n2
	move	x:(r2+n2),b
	move	b1,x:(r1)+
	move	x:(r2)-,b
	move	r2,x:(r1)+
; long moves
	move	#$111111,x1
	move	#$222222,x0
	move	x,l:$30
	move	l:$30,y
	move	y1,x:(r1)+
	move	y0,x:(r1)+
; immediates and short immediates
	move	#$80,x0
	move	x0,x:(r1)+
	move	#$80,b
	move	b1,x:(r1)+
	move	b2,x:(r1)+
; program memory
	move	#$123456,x0
	movem	x0,p:$300
	movem	p:$300,y1
	move	y1,x:(r1)+
; control registers
	movec	#$12,m3
	movec	m3,x:(r1)+
	movec	n7,m3
; reverse carry addressing
	movec	#0,m5
	move	#0,r5
	move	#$80,n5
	move	(r5)+n5
	move	(r5)+n5
	move	r5,x:(r1)+
	movec	n7,m5
; lua leaves the register itself alone
	move	#$10,r6
	move	#5,n6
	lua	(r6)+n6,r7
	move	r7,x:(r1)+
	move	r6,x:(r1)+
; the modifiers are linear again: r0 counts on past $00FFFF
	movec	m0,x:(r1)+
	movec	m3,x:(r1)+
	movec	m5,x:(r1)+
	move	#$ffff,r0
	move	(r0)+
	move	r0,x:(r1)+
done	jmp	done
